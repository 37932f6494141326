/*
 * Keeps two global hot keys, each a key code with Cocoa modifier flags, loads them from user
 * defaults, registers them with the desktop and runs a listener when one fires. The constructor
 * installs the hot-key handler and then loads the stored pair. Loading, restoring from the bundled
 * defaults and updating all end by unregistering and re-registering both keys; only updating
 * writes them back. A slot holding kNoKeyCode is never registered, and a failed registration
 * leaves its ref null so unregistering skips it. Fired hot keys reach handleHotKey, which picks
 * listener 1 or 2 by the hot-key ID.
 */
#include "Source/HotKeyController.h"

#include <cstdio>
#include <optional>

#include "Source/KeyRecorder/KeyComboText.h"
#include "Source/KeyUtilities.h"
#include "platform/AppKit/KeyCodes.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/UserDefaults.h"

namespace {

// One slot as read back from a property list: the key code, or kNoKeyCode when the stored number
// is not a virtual key code, and the stored modifier bits.
struct StoredKey {
    uint32_t keyCode;
    uint32_t modifiers;
};

// A stored shortcut's two numbers, each kept in 32 bits (a stored 4294967295 is -1, no key).
std::optional<StoredKey> storedKey(const PropertyList* value) {
    // Anything but a dictionary with an integer key code is no shortcut; a missing or non-integer
    // modifier entry only becomes 0.
    if (!value || !value->dictionary()) return std::nullopt;
    const PropertyList* code = value->objectForKey(kKeyCodeKey);
    const PropertyList* flags = value->objectForKey(kModifierFlagsKey);
    if (!code || !code->integer()) return std::nullopt;
    const int64_t modifiers = flags && flags->integer() ? *flags->integer() : 0;
    // Kept in 32 bits, a number beyond the key codes would come back as one of them.
    const int64_t keyCode = *code->integer();
    return StoredKey{
        KRIsVirtualKeyCode(keyCode) ? static_cast<uint32_t>(keyCode) : HotKeyController::kNoKeyCode,
        static_cast<uint32_t>(modifiers)};
}

// Writes the key code through a signed 32-bit cast, so a code with the top bit set is stored as a
// negative number, for example 4294967295 as -1.
PropertyList storedForm(uint32_t keyCode, uint32_t modifiers) {
    return PropertyList(PropertyList::Dictionary{
        {kKeyCodeKey, PropertyList(static_cast<int64_t>(static_cast<int32_t>(keyCode)))},
        {kModifierFlagsKey, PropertyList(static_cast<int64_t>(modifiers))}});
}

}  // namespace

HotKeyController::HotKeyController(NSUserDefaults& defaults, Log log)
    : mDefaults(defaults), mLog(std::move(log)) {
    // The handler captures this, so the destructor clears it before the hot keys go.
    InstallHotKeyHandler([this](EventHotKeyID id) { handleHotKey(id); });
    loadHotKeysFromPrefs();
}

HotKeyController::~HotKeyController() {
    // Clearing the handler first drops the lambda that captures this while the object still
    // exists.
    InstallHotKeyHandler(nullptr);
    unregisterHotKeys();
}

void HotKeyController::log(const std::string& message) const {
    if (mLog)
        mLog(message);
    else
        std::fprintf(stderr, "Beatwick: %s\n", message.c_str());
}

void HotKeyController::setListener(int number, const void* target, Listener action) {
    // Both arguments are required; the logged digit names the missing one, 0 for the target and 1
    // for the action, and the old listener stays.
    if (!target || !action) {
        log("Missing argument " + std::string(target ? "1" : "0") + " for [Beatwick setHotKey" +
            std::to_string(number) + "Listener:selector:]");
        return;
    }
    (number == 1 ? mListener1 : mListener2) = std::move(action);
}

void HotKeyController::setHotKey1Listener(const void* target, Listener action) {
    setListener(1, target, std::move(action));
}

void HotKeyController::setHotKey2Listener(const void* target, Listener action) {
    setListener(2, target, std::move(action));
}

// Only the first slot is replaced and the name argument is not used; an unchanged pair returns
// before anything is re-registered or saved.
void HotKeyController::updateHotKey(const std::string&, uint32_t keyCode, uint32_t modifiers) {
    if (keyCode == fKeyCode1 && modifiers == fModifiers1) return;
    fKeyCode1 = keyCode;
    fModifiers1 = modifiers;
    unregisterHotKeys();
    registerHotKeys();
    saveHotKeysToPrefs();
}

void HotKeyController::loadHotKeysFromPrefs() {
    const std::optional<PropertyList> one = mDefaults.objectForKey("HotKey1");
    const std::optional<PropertyList> two = mDefaults.objectForKey("HotKey2");
    const auto first = storedKey(one ? &*one : nullptr);
    const auto second = storedKey(two ? &*two : nullptr);
    // A missing or unreadable entry clears its slot to kNoKeyCode with no modifiers; nothing is
    // written back here.
    fKeyCode1 = first ? first->keyCode : kNoKeyCode;
    fModifiers1 = first ? first->modifiers : 0;
    fKeyCode2 = second ? second->keyCode : kNoKeyCode;
    fModifiers2 = second ? second->modifiers : 0;
    unregisterHotKeys();
    registerHotKeys();
}

void HotKeyController::saveHotKeysToPrefs() {
    mDefaults.setObject(storedForm(fKeyCode1, fModifiers1), "HotKey1");
    mDefaults.setObject(storedForm(fKeyCode2, fModifiers2), "HotKey2");
}

// Reads Defaults.plist from the main bundle; each slot is replaced only when its entry there reads
// as a shortcut, and the result is registered but not saved to user defaults.
void HotKeyController::restoreHotKeysFromDefaults() {
    const std::optional<std::string> path = NSBundle::mainBundle().pathForResource("Defaults", "plist");
    if (!path) return;
    const Result<PropertyList> factory = PropertyListSerialization::propertyListWithContentsOfFile(*path);
    if (!factory) return;
    if (auto first = storedKey(factory.value().objectForKey("HotKey1"))) {
        fKeyCode1 = first->keyCode;
        fModifiers1 = first->modifiers;
    }
    if (auto second = storedKey(factory.value().objectForKey("HotKey2"))) {
        fKeyCode2 = second->keyCode;
        fModifiers2 = second->modifiers;
    }
    unregisterHotKeys();
    registerHotKeys();
}

void HotKeyController::registerHotKeys() {
    unregisterHotKeys();
    // Stored masks are the recorder's (Cocoa); the desktop's registration takes Carbon masks.
    if (fKeyCode1 != kNoKeyCode &&
        RegisterEventHotKey(fKeyCode1, carbonFlagsFromCocoa(fModifiers1), kHotKey1ID, &fHotKeyRef1) != noErr)
        fHotKeyRef1 = nullptr;
    if (fKeyCode2 != kNoKeyCode &&
        RegisterEventHotKey(fKeyCode2, carbonFlagsFromCocoa(fModifiers2), kHotKey2ID, &fHotKeyRef2) != noErr)
        fHotKeyRef2 = nullptr;
}

void HotKeyController::unregisterHotKeys() {
    // Nulling each ref makes repeated calls harmless and lets registration start over after a
    // partial failure.
    for (EventHotKeyRef* ref : {&fHotKeyRef1, &fHotKeyRef2}) {
        if (*ref) UnregisterEventHotKey(*ref);
        *ref = nullptr;
    }
}

std::string HotKeyController::currentKey1String() const {
    // An empty string stands for no key.
    return fKeyCode1 == kNoKeyCode ? std::string()
                                   : KeyUtilities::stringForKeyCode(static_cast<int>(fKeyCode1), fModifiers1);
}

std::string HotKeyController::currentKey2String() const {
    return fKeyCode2 == kNoKeyCode ? std::string()
                                   : KeyUtilities::stringForKeyCode(static_cast<int>(fKeyCode2), fModifiers2);
}

void HotKeyController::handleHotKey(EventHotKeyID id) {
    const bool first = id == kHotKey1ID;
    // IDs other than the two registered ones are ignored.
    if (!first && !(id == kHotKey2ID)) return;
    const Listener& listener = first ? mListener1 : mListener2;
    if (listener) {
        Listener run = listener;  // a listener may replace itself
        run();
    } else {
        log(first ? "No kHotKey1ID hot key listener" : "No kHotKey2ID hot key listener");
    }
}
