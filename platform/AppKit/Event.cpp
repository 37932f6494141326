/*
 * Converts Qt mouse, wheel and key events into NSEvent values. Locations are flipped into y-up
 * coordinates of the top-level window, and Qt modifiers become the platform's masks. Key events
 * also receive two character strings and a virtual key code. The code comes from the native scan
 * code, or from the Qt key when the scan code maps to nothing. The characters ignoring modifiers
 * come first from a table of special keys, then from the F-key range, then from the ASCII and
 * Unicode ranges, and finally from Qt's text.
 */
#include "platform/AppKit/Event.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QString>
#include <QWheelEvent>
#include <QWidget>
#include <algorithm>
#include <array>

#include "platform/AppKit/KeyCodes.h"

namespace {

struct SpecialKey {
    int qtKey;
    char16_t character;
};

// Keys whose character comes from this table rather than from Qt's text, looked up by Qt key with
// the first match winning.
constexpr std::array<SpecialKey, 15> kSpecialKeys{{
    {Qt::Key_Return, u'\r'},
    {Qt::Key_Enter, NSEnterCharacter},
    {Qt::Key_Tab, u'\t'},
    {Qt::Key_Backtab, 0x19},
    {Qt::Key_Backspace, 0x7f},
    {Qt::Key_Escape, 0x1b},
    {Qt::Key_Delete, NSDeleteFunctionKey},
    {Qt::Key_Up, NSUpArrowFunctionKey},
    {Qt::Key_Down, NSDownArrowFunctionKey},
    {Qt::Key_Left, NSLeftArrowFunctionKey},
    {Qt::Key_Right, NSRightArrowFunctionKey},
    {Qt::Key_Home, NSHomeFunctionKey},
    {Qt::Key_End, NSEndFunctionKey},
    {Qt::Key_PageUp, NSPageUpFunctionKey},
    {Qt::Key_PageDown, NSPageDownFunctionKey},
}};

constexpr std::array<int, 12> kModifierKeys{
    Qt::Key_Shift,   Qt::Key_Control,    Qt::Key_Meta,    Qt::Key_Alt,     Qt::Key_AltGr,   Qt::Key_CapsLock,
    Qt::Key_NumLock, Qt::Key_ScrollLock, Qt::Key_Super_L, Qt::Key_Super_R, Qt::Key_Hyper_L, Qt::Key_Hyper_R};

// Encodes one UTF-16 unit as UTF-8.
std::string utf8(char16_t c) {
    return QString(QChar(c)).toStdString();
}

// What the key types with Shift alone, as the characters without the other modifiers.
std::string unmodifiedCharacters(const QKeyEvent& event) {
    const int key = event.key();
    for (const SpecialKey& special : kSpecialKeys)
        if (special.qtKey == key) return utf8(special.character);
    // F keys are numbered consecutively from NSF1FunctionKey, so F5 becomes 0xF704 + 4 = 0xF708.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return utf8(static_cast<char16_t>(NSF1FunctionKey + key - Qt::Key_F1));
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    // Qt numbers letter keys by their upper-case ASCII code, so adding 32 gives the lower case
    // when Shift is up. For example, Key_A (65) becomes 'a' (97).
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return std::string(1, static_cast<char>(shift ? key : key + 32));
    // In this range the Qt key number is the character's own code.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) return std::string(1, static_cast<char>(key));
    const QString text = event.text();
    if (!text.isEmpty() && text.at(0).isPrint()) return text.toStdString();
    const char32_t code = static_cast<char32_t>(key);
    // Falls back to the key number read as a Unicode code point, lowered.
    if (key > 0 && key < 0x110000 && QChar::isPrint(code))
        return QString::fromUcs4(&code, 1).toLower().toStdString();
    return {};
}

}  // namespace

uint32_t modifierFlagsFromQt(int qtModifiers) {
    uint32_t flags = 0;
    if (qtModifiers & Qt::ShiftModifier) flags |= NSShiftKeyMask;
    if (qtModifiers & Qt::ControlModifier) flags |= NSCommandKeyMask;
    if (qtModifiers & Qt::MetaModifier) flags |= NSControlKeyMask;
    if (qtModifiers & Qt::AltModifier) flags |= NSAlternateKeyMask;
    if (qtModifiers & Qt::KeypadModifier) flags |= NSNumericPadKeyMask;
    return flags;
}

bool isModifierOnlyKey(int qtKey) {
    return std::find(kModifierKeys.begin(), kModifierKeys.end(), qtKey) != kModifierKeys.end();
}

NSPoint windowLocation(const QWidget& receiver, double qtX, double qtY) {
    const QWidget* top = receiver.window();
    const QPointF inTop = receiver.mapTo(top, QPointF(qtX, qtY));
    // Flips y against the top-level window's height. In a 400-high window, Qt's y of 10 becomes
    // 390.
    return {inTop.x(), top->height() - inTop.y()};
}

char16_t NSEvent::firstCharacter() const {
    const QString text = QString::fromStdString(characters);
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

NSEvent NSEvent::keyEvent(const QKeyEvent& event, NSEventType type) {
    NSEvent e;
    e.type = type;
    e.modifierFlags = modifierFlagsFromQt(event.modifiers());
    const int key = event.key();
    // Qt numbers the arrow keys between Home and PageDown, so the arrows also receive the function
    // mask.
    if ((key >= Qt::Key_F1 && key <= Qt::Key_F35) || (key >= Qt::Key_Home && key <= Qt::Key_PageDown) ||
        key == Qt::Key_Delete)
        e.modifierFlags |= NSFunctionKeyMask;
    e.charactersIgnoringModifiers = unmodifiedCharacters(event);
    const QString text = event.text();
    // Ctrl combinations type control characters in Qt; the platform reports the plain key.
    const bool typesItself = !text.isEmpty() &&
                             (text.at(0).isPrint() || text.at(0) == u'\r' || text.at(0) == u'\t') &&
                             !(event.modifiers() & Qt::ControlModifier) && key != Qt::Key_Enter;
    // Ctrl combinations and the Enter key report the characters ignoring modifiers, so Ctrl+C
    // gives "c" and Enter gives NSEnterCharacter from the table.
    e.characters = typesItself ? text.toStdString() : e.charactersIgnoringModifiers;
    e.isARepeat = event.isAutoRepeat();
    e.qtKey = key;
    e.nativeScanCode = event.nativeScanCode();
    // Synthetic events carry no scan code; their Qt key still names the position.
    e.keyCode = keyCodeForNativeScanCode(e.nativeScanCode);
    if (e.keyCode == kNoKeyCode) e.keyCode = keyCodeForQtKey(key, event.modifiers());
    e.timestamp = event.timestamp();
    return e;
}

NSEvent NSEvent::mouseEvent(const QMouseEvent& event, NSEventType type, const QWidget& receiver) {
    NSEvent e;
    e.type = type;
    e.locationInWindow = windowLocation(receiver, event.position().x(), event.position().y());
    e.modifierFlags = modifierFlagsFromQt(event.modifiers());
    // A Qt double-click event counts 2 and every other event counts 1, so no count goes beyond 2.
    e.clickCount = event.type() == QEvent::MouseButtonDblClick ? 2 : 1;
    e.timestamp = event.timestamp();
    return e;
}

NSEvent NSEvent::wheelEvent(const QWheelEvent& event, const QWidget& receiver) {
    NSEvent e;
    e.type = NSEventType::ScrollWheel;
    e.locationInWindow = windowLocation(receiver, event.position().x(), event.position().y());
    e.modifierFlags = modifierFlagsFromQt(event.modifiers());
    // One notch (120 eighths of a degree) is one line, as the platform counts wheel deltas.
    e.deltaX = event.angleDelta().x() / 120.0;
    e.deltaY = event.angleDelta().y() / 120.0;
    e.timestamp = event.timestamp();
    return e;
}
