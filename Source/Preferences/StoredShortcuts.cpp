/*
 * Maps the names under which shortcuts are stored to menu tags. It converts a stored shortcut to
 * and from a dictionary property list that holds a key code and modifier flags. It also applies a
 * shortcut to an item of the Controls submenu, both as a Cocoa-style key equivalent and as a Qt
 * key sequence. The table is built once and lives for the whole program, so pointers into it stay
 * valid. Reading a shortcut back checks each field, and writing one produces exactly the two keys
 * that reading needs.
 */
#include "Source/Preferences/StoredShortcuts.h"

#include <QString>

#include "Source/KeyRecorder/KeyComboText.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/KeyCodes.h"
#include "platform/AppKit/Menu.h"

// Eighteen name-to-tag pairs are held in a function-local static, so the array is built on the
// first call and shared afterwards.
const std::array<ShortcutCommand, 18>& shortcutCommands() {
    static const std::array<ShortcutCommand, 18> commands = {{
        {"Assign", kAssignMenuTag},
        {"HalveBPM", kHalveBPMMenuTag},
        {"DoubleBPM", kDoubleBPMMenuTag},
        {"PlayPause", kPlayPauseMenuTag},
        {"Next", kNextMenuTag},
        {"Previous", kPreviousMenuTag},
        {"SkipForward", kSkipForwardMenuTag},
        {"SkipBack", kSkipBackMenuTag},
        {"NextPlusSkip", kNextPlusSkipMenuTag},
        {"GetInfo", kGetInfoMenuTag},
        {"Switch", kSwitchMenuTag},
        {"RatingUp", kRatingUpMenuTag},
        {"RatingDown", kRatingDownMenuTag},
        {"VolumeUp", kVolumeUpMenuTag},
        {"VolumeDown", kVolumeDownMenuTag},
        {"StartMetronome", kStartMetronomeMenuTag},
        {"IncrementBPM", kIncrementBPMMenuTag},
        {"DecrementBPM", kDecrementBPMMenuTag},
    }};
    return commands;
}

// A linear, case-sensitive search; the pointer refers into the static table, and an unknown name
// gives nullptr.
const ShortcutCommand* shortcutCommandNamed(const std::string& name) {
    for (const ShortcutCommand& command : shortcutCommands())
        if (name == command.name) return &command;
    return nullptr;
}

// Any missing or non-numeric field, or a number that integer() or unsignedInteger() cannot give,
// yields nullopt rather than a partial shortcut.
std::optional<StoredShortcut> storedShortcutFromValue(const PropertyList* value) {
    if (!value || !value->dictionary()) return std::nullopt;
    const PropertyList* code = value->objectForKey(kKeyCodeKey);
    const PropertyList* flags = value->objectForKey(kModifierFlagsKey);
    if (!code || !flags || !code->isNumber() || !flags->isNumber()) return std::nullopt;
    const auto keyCode = code->integer();
    const auto mask = flags->unsignedInteger();
    if (!keyCode || !mask) return std::nullopt;
    return StoredShortcut{*keyCode, *mask};
}

// The inverse of storedShortcutFromValue: the key code is widened to signed and the flags to
// unsigned, under the same two keys.
PropertyList valueForStoredShortcut(const StoredShortcut& shortcut) {
    return PropertyList::Dictionary{
        {kKeyCodeKey, PropertyList(static_cast<long long>(shortcut.keyCode))},
        {kModifierFlagsKey, PropertyList(static_cast<unsigned long long>(shortcut.modifierFlags))}};
}

uint32_t menuModifierMask(uint64_t cocoaFlags) {
    // Through the Carbon form and back, so only the four modifiers both conventions share remain.
    const uint32_t cocoa = KRCarbonToCocoaFlags(KRCocoaToCarbonFlags(static_cast<uint32_t>(cocoaFlags)));
    return cocoa & (NSCommandKeyMask | NSAlternateKeyMask | NSShiftKeyMask | NSControlKeyMask);
}

// Returns false only when the Controls item, its submenu or the tagged item is missing; a key code
// of -1, or one with no display string, clears both bindings and still returns true.
bool setMenuKeyEquivalent(NSMenu& mainMenu, long tag, const StoredShortcut& shortcut) {
    NSMenuItem* controls = mainMenu.itemWithTag(kControlsMenuTag);
    NSMenuItem* item = controls && controls->submenu() ? controls->submenu()->itemWithTag(tag) : nullptr;
    if (!item) return false;
    const auto text =
        shortcut.keyCode == -1 ? std::nullopt : KRStringForKeyCode(static_cast<long>(shortcut.keyCode));
    if (!text) {
        item->setKeyEquivalent("");
        item->setShortcut(QKeySequence());
        return true;
    }
    // The display string is lowercased before it becomes the key equivalent, and the mask keeps
    // only the four modifiers menuModifierMask allows.
    const std::string key = QString::fromStdString(*text).toLower().toStdString();
    const uint32_t mask = menuModifierMask(shortcut.modifierFlags);
    item->setKeyEquivalent(key);
    item->setKeyEquivalentModifierMask(mask);
    // Bound to the key the display string names: a character key by the character the layout
    // gives it, as Qt matches key presses, the others by their position.
    item->setShortcut(KRKeySequenceForKeyCode(static_cast<long>(shortcut.keyCode), mask));
    return true;
}
