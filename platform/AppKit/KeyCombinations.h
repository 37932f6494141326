// Key combinations in Qt's terms: made from a Qt key and the platform's modifier mask, and named
// as menus show them. Every function may be called from any thread.
#pragma once

#include <QKeySequence>
#include <QString>
#include <cstdint>

// The Qt combination of a Qt key with the platform's mask (Command = Ctrl, Control = Super).
QKeySequence keySequenceFor(int qtKey, uint32_t modifierMask);

// The Qt combination that fires for the key code with the Cocoa mask; empty for a code without
// a Qt key. Keypad codes carry the keypad modifier, so "Pad 1" and "1" stay apart.
QKeySequence keySequenceForKeyCode(int keyCode, uint32_t cocoaFlags);

// The combination as menus show it ("Ctrl+Alt+Right"); a dead key by its accent ("Ctrl+Alt+´"),
// as Qt has no name for it.
QString shortcutText(const QKeySequence& sequence);
