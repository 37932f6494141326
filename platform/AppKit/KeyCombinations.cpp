/*
 * Turns the platform's key codes and Cocoa modifier masks into Qt key sequences, and names those
 * sequences as menus show them. keySequenceForKeyCode looks up the Qt key and trims the flags,
 * then keySequenceFor maps each remaining bit to a Qt modifier. shortcutText spells a lone dead
 * key by its accent.
 */
#include "platform/AppKit/KeyCombinations.h"

#include "platform/AppKit/Event.h"
#include "platform/AppKit/KeyCodes.h"
#include "platform/AppKit/KeyboardLayout.h"

QKeySequence keySequenceFor(int qtKey, uint32_t mask) {
    int modifiers = 0;
    if (mask & NSShiftKeyMask) modifiers |= Qt::ShiftModifier;
    if (mask & NSCommandKeyMask) modifiers |= Qt::ControlModifier;
    if (mask & NSControlKeyMask) modifiers |= Qt::MetaModifier;
    if (mask & NSAlternateKeyMask) modifiers |= Qt::AltModifier;
    if (mask & NSNumericPadKeyMask) modifiers |= Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(qtKey)));
}

QKeySequence keySequenceForKeyCode(int keyCode, uint32_t cocoaFlags) {
    const int qtKey = qtKeyForKeyCode(keyCode);
    if (qtKey == 0) return {};
    // Only Shift, Control, Option and Command survive from the flags. The keypad bit comes from
    // the key code alone, never from the event.
    uint32_t mask = cocoaFlags & (NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask);
    if (isKeypadKeyCode(keyCode)) mask |= NSNumericPadKeyMask;
    return keySequenceFor(qtKey, mask);
}

QString shortcutText(const QKeySequence& sequence) {
    if (sequence.count() == 1) {
        const QKeyCombination combination = sequence[0];
        if (const auto accent = KeyboardLayout::accentForQtDeadKey(combination.key())) {
            // The modifiers as Qt names them, in its order: those of the same combination on "A".
            QString text = QKeySequence(QKeyCombination(combination.keyboardModifiers(), Qt::Key_A))
                               .toString(QKeySequence::NativeText);
            // This drops the trailing "A". For example, Ctrl+Alt+A gives "Ctrl+Alt+", which then
            // takes the accent.
            text.chop(1);
            return text + QString::fromStdString(*accent);
        }
    }
    return sequence.toString(QKeySequence::NativeText);
}
