#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/KeyCombinations.h"

TEST(KeyCombinations, CommandIsCtrlAndControlIsSuper) {
    EXPECT_EQ(keySequenceFor(Qt::Key_N, NSCommandKeyMask), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(keySequenceFor(Qt::Key_Right, NSControlKeyMask | NSShiftKeyMask),
              QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Right));
    EXPECT_EQ(keySequenceFor(Qt::Key_Space, 0), QKeySequence(Qt::Key_Space));
}
