/*
 * Checks the tables that translate between the platform's key positions, Linux evdev codes, X
 * native scan codes and Qt keys, in both directions, and how a Qt key event gets its key code.
 * Positions follow the US layout, so a Qt key or a shifted symbol names the key that types it
 * there. Keypad keys are told apart from the main row only by Qt's keypad modifier. Unknown input
 * maps to kNoKeyCode, to no evdev code, or to Qt key 0 rather than failing. The last test needs
 * the test application because it builds real QKeyEvents.
 */
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <QKeyEvent>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/KeyCodes.h"
#include "tests/support/TestApplication.h"

// Each row holds one position in all three numberings. The key codes are not in evdev order (F1 is
// 122, F12 is 111, F19 is 80), so no arithmetic could replace the tables.
TEST(KeyCodes, PositionsMapBothWaysBetweenKeyCodesEvdevAndQt) {
    struct Case {
        int keyCode;
        uint32_t evdev;
        int qtKey;
    };
    const Case cases[] = {
        {0, KEY_A, Qt::Key_A},
        {6, KEY_Z, Qt::Key_Z},
        {16, KEY_Y, Qt::Key_Y},
        {18, KEY_1, Qt::Key_1},
        {29, KEY_0, Qt::Key_0},
        {36, KEY_ENTER, Qt::Key_Return},
        {48, KEY_TAB, Qt::Key_Tab},
        {49, KEY_SPACE, Qt::Key_Space},
        {50, KEY_GRAVE, Qt::Key_QuoteLeft},
        {51, KEY_BACKSPACE, Qt::Key_Backspace},
        {53, KEY_ESC, Qt::Key_Escape},
        {117, KEY_DELETE, Qt::Key_Delete},
        {114, KEY_INSERT, Qt::Key_Insert},
        {122, KEY_F1, Qt::Key_F1},
        {111, KEY_F12, Qt::Key_F12},
        {80, KEY_F19, Qt::Key_F19},
        {123, KEY_LEFT, Qt::Key_Left},
        {126, KEY_UP, Qt::Key_Up},
        {55, KEY_LEFTCTRL, Qt::Key_Control},
        {59, KEY_LEFTMETA, Qt::Key_Meta},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(keyCodeForEvdevCode(c.evdev), c.keyCode);
        // A native scan code is the evdev code plus 8, so KEY_A arrives as KEY_A + 8 and still
        // maps to key code 0.
        EXPECT_EQ(keyCodeForNativeScanCode(c.evdev + 8), c.keyCode);
        EXPECT_EQ(evdevCodeForKeyCode(c.keyCode), c.evdev);
        EXPECT_EQ(qtKeyForKeyCode(c.keyCode), c.qtKey);
        EXPECT_EQ(keyCodeForQtKey(c.qtKey), c.keyCode);
        // None of these rows is a keypad position, so the keypad test below holds the only true
        // cases.
        EXPECT_FALSE(isKeypadKeyCode(c.keyCode));
    }
}

TEST(KeyCodes, KeypadKeysNeedTheKeypadModifierToLeaveTheMainRow) {
    EXPECT_EQ(keyCodeForEvdevCode(KEY_KP1), 83);
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_1, Qt::KeypadModifier), 83);
    // Without the modifier, Qt::Key_1 lands on the main-row 18, not the keypad's 83.
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_1), 18);
    // Qt::Key_Enter stands only for the keypad's Enter, so it maps there with or without the
    // modifier, while Key_Return stays on 36.
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_Enter), kKeyCodeKeypadEnter);
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_Enter, Qt::KeypadModifier), kKeyCodeKeypadEnter);
    EXPECT_TRUE(isKeypadKeyCode(83));
    EXPECT_TRUE(isKeypadKeyCode(65));
    // A keypad key the table holds only on the main row is still found.
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_QuoteLeft, Qt::KeypadModifier), 50);
}

TEST(KeyCodes, UnknownInputHasNoKeyCode) {
    EXPECT_EQ(keyCodeForNativeScanCode(0), kNoKeyCode);  // synthetic events
    // Scan code 7 is below the offset of 8, so it maps to no position.
    EXPECT_EQ(keyCodeForNativeScanCode(7), kNoKeyCode);
    EXPECT_EQ(keyCodeForEvdevCode(0), kNoKeyCode);
    EXPECT_EQ(keyCodeForEvdevCode(KEY_MAX), kNoKeyCode);
    EXPECT_EQ(keyCodeForQtKey(0), kNoKeyCode);
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_Launch0), kNoKeyCode);
    EXPECT_FALSE(evdevCodeForKeyCode(52));  // a hole in the platform's numbering
    EXPECT_FALSE(evdevCodeForKeyCode(-1));
    // Key code 128 has no Qt key, and the lookup gives 0 rather than kNoKeyCode.
    EXPECT_EQ(qtKeyForKeyCode(128), 0);
}

TEST(KeyCodes, ShiftedSymbolsAndLowerCaseLettersNameTheirUsPositions) {
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_Exclam), 18);
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_Question), 44);
    EXPECT_EQ(keyCodeForQtKey(Qt::Key_AsciiTilde), 50);
    // The raw character 'q' is folded onto the same position as Qt::Key_Q.
    EXPECT_EQ(keyCodeForQtKey('q'), kKeyCodeQ);
}

TEST(ModifierMasks, CocoaAndCarbonConvertBothWaysDroppingOtherBits) {
    struct Case {
        uint32_t cocoa;
        uint32_t carbon;
    };
    const Case cases[] = {
        {NSCommandKeyMask, 0x100},     {NSShiftKeyMask, 0x200},
        {NSAlternateKeyMask, 0x800},   {NSControlKeyMask, 0x1000},
        {NSFunctionKeyMask, 0x800000}, {0x1A0000, 0xB00},
        {0x9E0000, 0x801B00},          {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(carbonFlagsFromCocoa(c.cocoa), c.carbon) << std::hex << c.cocoa;
        EXPECT_EQ(cocoaFlagsFromCarbon(c.carbon), c.cocoa) << std::hex << c.carbon;
    }
    EXPECT_EQ(carbonFlagsFromCocoa(NSAlphaShiftKeyMask | NSNumericPadKeyMask | 0xffff), 0u);
    EXPECT_EQ(cocoaFlagsFromCarbon(0x0400 | 0x00ff), 0u);
}

TEST(KeyEvents, KeyCodeComesFromTheScanCodeElseFromTheQtKey) {
    testApplication();
    // A German keyboard: the key at the US "y" position types "z"; the scan code names the position.
    QKeyEvent german(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, KEY_Y + 8, 0x7a, 0, "z");
    // Key_Z with scan code KEY_Y + 8 gives 16, the US Y position, so the scan code wins over the
    // Qt key.
    EXPECT_EQ(NSEvent::keyEvent(german, NSEventType::KeyDown).keyCode, 16);

    QKeyEvent synthetic(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Built without a scan code, the event falls back to its Qt key.
    EXPECT_EQ(NSEvent::keyEvent(synthetic, NSEventType::KeyDown).keyCode, kKeyCodeEscape);

    QKeyEvent pad(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, "5");
    // Again there is no scan code: Key_5 with the keypad modifier gives the keypad position 87,
    // not the main row.
    EXPECT_EQ(NSEvent::keyEvent(pad, NSEventType::KeyDown).keyCode, 87);

    // Any key still reaches the views, known or not.
    QKeyEvent unknown(QEvent::KeyPress, Qt::Key_Launch0, Qt::NoModifier);
    const NSEvent e = NSEvent::keyEvent(unknown, NSEventType::KeyDown);
    EXPECT_EQ(e.keyCode, kNoKeyCode);
    // The Qt key is kept beside kNoKeyCode so that views can still act on keys that have no
    // position.
    EXPECT_EQ(e.qtKey, Qt::Key_Launch0);
}
