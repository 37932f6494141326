/*
 * Checks how a Qt key, or a platform key code, together with Cocoa modifier masks becomes a
 * QKeySequence. Command maps to Qt's Ctrl and Control to Qt's Meta, and Qt's modifiers map back
 * the same way.
 */
#include <gtest/gtest.h>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/KeyCodes.h"
#include "platform/AppKit/KeyCombinations.h"

TEST(KeyCombinations, CommandIsCtrlAndControlIsSuper) {
    EXPECT_EQ(keySequenceFor(Qt::Key_N, NSCommandKeyMask), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(keySequenceFor(Qt::Key_Right, NSControlKeyMask | NSShiftKeyMask),
              QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Right));
    EXPECT_EQ(keySequenceFor(Qt::Key_Space, 0), QKeySequence(Qt::Key_Space));
}

TEST(KeyCombinations, OfKeyCodesUseTheEventsMappingCommandIsCtrlControlIsSuper) {
    EXPECT_EQ(keySequenceForKeyCode(kKeyCodeQ, NSCommandKeyMask),
              QKeySequence(Qt::ControlModifier | Qt::Key_Q));
    EXPECT_EQ(keySequenceForKeyCode(kKeyCodeReturn, NSControlKeyMask | NSShiftKeyMask),
              QKeySequence(Qt::MetaModifier | Qt::ShiftModifier | Qt::Key_Return));
    EXPECT_EQ(keySequenceForKeyCode(kKeyCodeSpace, NSAlternateKeyMask),
              QKeySequence(Qt::AltModifier | Qt::Key_Space));
    // Keypad position 83 brings Qt's keypad modifier into the sequence along with Key_1.
    EXPECT_EQ(keySequenceForKeyCode(83, NSCommandKeyMask),
              QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_1));
    // Key code 10 has no Qt key, so no sequence is made. kNoKeyCode likewise yields an empty
    // sequence even with the Command mask.
    EXPECT_TRUE(keySequenceForKeyCode(10, 0).isEmpty());
    EXPECT_TRUE(keySequenceForKeyCode(kNoKeyCode, NSCommandKeyMask).isEmpty());
    // What Qt reports for Ctrl and Super comes back as the same masks.
    EXPECT_EQ(modifierFlagsFromQt(Qt::ControlModifier | Qt::MetaModifier),
              NSCommandKeyMask | NSControlKeyMask);
}
