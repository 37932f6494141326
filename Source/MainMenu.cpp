/*
 * Builds the menu bar from a static table of menus and items. Each item's command runs through the
 * host, and each time the menu asks, the item's validation rule decides whether it is enabled and
 * which title or check mark it shows. The table is read by build, which creates the items and
 * records them by command, and again by validateMenuItem, which looks an item's rule up by
 * command. The commands submenu's key equivalents are applied after build by
 * establishKeyEquivalents. It falls back to fixed shortcuts for three commands and then persists
 * those through convertKeyEquivalents.
 */
#include "Source/MainMenu.h"

#include <cctype>
#include <string>
#include <vector>

#include "Source/MenuTags.h"
#include "Source/Preferences/StoredShortcuts.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/KeyCombinations.h"
#include "platform/Foundation/Bundle.h"

namespace {

// How an item's command decides whether it is enabled (and its title or check mark).
enum class Validation {
    Always,
    MainWindow,     // checked while the main window is visible
    PlayPause,      // "Pause" while the player plays, else "Play"; enabled while it runs
    Metronome,      // "Stop Metronome" while it plays; enabled while a tempo shows
    PlayerRunning,  // enabled while the player runs
    Apply,          // enabled while a tempo shows and there is a track: Assign writes the shown one
    TempoShown,     // enabled while a tempo shows
};

// One row of the table: build turns it into a menu item, or into a separator when the title is
// empty.
struct ItemSpec {
    MenuCommand command;
    const char* title;  // empty: a separator
    long tag;
    Validation validation;
    const char* keyEquivalent;  // fixed ones only; the commands submenu's come from the shortcuts
};

struct MenuSpec {
    const char* title;
    long tag;
    std::vector<ItemSpec> items;
};

// The command here is only a placeholder. build skips separators before reading it, and specFor
// skips them too, so it never shadows the Window menu's real ShowMainWindow item.
constexpr ItemSpec separator() {
    return {MenuCommand::ShowMainWindow, "", 0, Validation::Always, ""};
}

// Built once on first use and never changed afterwards, so pointers that specFor returns into it
// stay valid. Menus appear in the menu bar in this order and items in their submenus in this
// order; only the commands submenu carries a top-level tag.
const std::vector<MenuSpec>& menuSpecs() {
    using enum MenuCommand;
    using enum Validation;
    static const std::vector<MenuSpec> specs = {
        {"Beatwick",
         0,
         {{ShowAboutWindow, "About Beatwick", 0, Always, ""},
          {CheckForNewVersion, "Check for Updates…", 0, Always, ""},
          separator(),
          {ShowPreferenceWindow, "Preferences…", 0, Always, ","},
          separator(),
          {Quit, "Quit Beatwick", 0, Always, "q"}}},
        {"Controls",
         kControlsMenuTag,
         {{ApplyBPM, "Assign BPM", kAssignMenuTag, Apply, ""},
          {HalveBPM, "Halve BPM", kHalveBPMMenuTag, TempoShown, ""},
          {DoubleBPM, "Double BPM", kDoubleBPMMenuTag, TempoShown, ""},
          {IncrementBPM, "Increase BPM", kIncrementBPMMenuTag, TempoShown, ""},
          {DecrementBPM, "Decrease BPM", kDecrementBPMMenuTag, TempoShown, ""},
          separator(),
          {StartStopMetronome, "Start Metronome", kStartMetronomeMenuTag, Metronome, ""},
          separator(),
          {PausePlayTrack, "Play", kPlayPauseMenuTag, PlayPause, ""},
          {NextTrack, "Next Track", kNextMenuTag, PlayerRunning, ""},
          {PreviousTrack, "Previous Track", kPreviousMenuTag, PlayerRunning, ""},
          {SkipForward, "Skip Forward", kSkipForwardMenuTag, PlayerRunning, ""},
          {SkipBack, "Skip Back", kSkipBackMenuTag, PlayerRunning, ""},
          {NextPlusSkipForward, "Next Track and Skip Forward", kNextPlusSkipMenuTag, PlayerRunning, ""},
          separator(),
          {GetTrackInfo, "Get Info", kGetInfoMenuTag, PlayerRunning, ""},
          {SwitchToiTunes, "Switch to iTunes", kSwitchMenuTag, Always, ""},
          separator(),
          {RatingUp, "Rating Up", kRatingUpMenuTag, PlayerRunning, ""},
          {RatingDown, "Rating Down", kRatingDownMenuTag, PlayerRunning, ""},
          {VolumeUp, "Volume Up", kVolumeUpMenuTag, PlayerRunning, ""},
          {VolumeDown, "Volume Down", kVolumeDownMenuTag, PlayerRunning, ""}}},
        {"Window", 0, {{ShowMainWindow, "Beatwick", 0, MainWindow, ""}}},
        {"Help",
         0,
         {{ShowFeedbackWindow, "Send Feedback…", 0, Always, ""},
          {ShowSupportWindow, "Technical Support…", 0, Always, ""},
          separator(),
          {LinkHomepage, "Beatwick Home Page", 0, Always, ""},
          {LinkSupport, "Beatwick Support Page", 0, Always, ""}}},
    };
    return specs;
}

// Commands that get a shortcut even when the stored ones have no entry for them.
struct FallbackShortcut {
    const char* command;
    long tag;
    StoredShortcut shortcut;
};

// Each row is a key code with the Command mask. establishKeyEquivalents picks a row by tag and
// convertKeyEquivalents stores it under the command name, so a row's name and tag must belong to
// the same command.
constexpr FallbackShortcut kFallbackShortcuts[] = {
    {"StartMetronome", kStartMetronomeMenuTag, {41, NSCommandKeyMask}},
    {"IncrementBPM", kIncrementBPMMenuTag, {37, NSCommandKeyMask}},
    {"DecrementBPM", kDecrementBPMMenuTag, {40, NSCommandKeyMask}},
};

// Matches by name, the key the stored dictionary uses.
bool hasFallback(const char* command) {
    for (const FallbackShortcut& fallback : kFallbackShortcuts)
        if (std::string_view(fallback.command) == command) return true;
    return false;
}

std::string localized(const char* key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

// Scans every item in turn and returns nullptr for a command with no item, which validateMenuItem
// then treats as Always.
const ItemSpec* specFor(MenuCommand command) {
    for (const MenuSpec& menu : menuSpecs())
        for (const ItemSpec& item : menu.items)
            if (*item.title && item.command == command) return &item;
    return nullptr;
}

}  // namespace

// The menus are complete once construction returns; the commands submenu's key equivalents still
// wait for establishKeyEquivalents.
MainMenu::MainMenu(MainMenuHost& host) : mHost(host), mMainMenu(std::make_unique<NSMenu>("Main Menu")) {
    build();
}

void MainMenu::build() {
    for (const MenuSpec& spec : menuSpecs()) {
        auto submenu = std::make_unique<NSMenu>(localized(spec.title));
        for (const ItemSpec& itemSpec : spec.items) {
            if (!*itemSpec.title) {
                submenu->addItem(NSMenuItem::separatorItem());
                continue;
            }
            const MenuCommand command = itemSpec.command;
            NSMenuItem* item = submenu->addItemWithTitle(
                localized(itemSpec.title), [this, command] { mHost.performMenuCommand(command); },
                itemSpec.keyEquivalent);
            item->setTag(itemSpec.tag);
            // The table names each command once outside separators; a repeated command would leave
            // only its last item here.
            mItems[command] = item;
            if (*itemSpec.keyEquivalent) {
                item->setKeyEquivalentModifierMask(NSCommandKeyMask);
                // Letters and punctuation are their own Qt keys, letters in upper case.
                const int key = std::toupper(static_cast<unsigned char>(itemSpec.keyEquivalent[0]));
                item->setShortcut(keySequenceFor(key, NSCommandKeyMask));
            }
            item->validate = [this, command](NSMenuItem& validated) {
                return validateMenuItem(validated, command);
            };
        }
        // The top item has no action and only opens its submenu; its tag is what controlsMenu
        // searches for.
        NSMenuItem* top = mMainMenu->addItemWithTitle(localized(spec.title), nullptr);
        top->setTag(spec.tag);
        top->setSubmenu(std::move(submenu));
    }
}

NSMenu* MainMenu::controlsMenu() const {
    NSMenuItem* item = mMainMenu->itemWithTag(kControlsMenuTag);
    return item ? item->submenu() : nullptr;
}

void MainMenu::attachAddToPlaylistMenu(std::unique_ptr<NSMenu> playlists) {
    NSMenu* controls = controlsMenu();
    // Without the commands submenu, the playlists' menu is destroyed here along with the argument.
    if (!controls) return;
    // Defaults to the end of the submenu when Get Info is absent. Otherwise the new item goes
    // right after Get Info, ahead of the separator and Switch to iTunes.
    size_t at = controls->numberOfItems();
    for (size_t i = 0; i < controls->numberOfItems(); ++i)
        if (controls->itemAtIndex(i)->tag() == kGetInfoMenuTag) at = i + 1;
    auto item = std::make_unique<NSMenuItem>(localized("Add to Playlist"), nullptr, "");
    item->setSubmenu(std::move(playlists));
    controls->insertItem(std::move(item), at);
}

NSMenuItem* MainMenu::itemForCommand(MenuCommand command) const {
    const auto found = mItems.find(command);
    return found == mItems.end() ? nullptr : found->second;
}

bool MainMenu::validateMenuItem(NSMenuItem& item, MenuCommand command) {
    const ItemSpec* spec = specFor(command);
    switch (spec ? spec->validation : Validation::Always) {
        case Validation::Always:
            return true;
        case Validation::MainWindow:
            item.setState(mHost.mainWindowIsVisible() ? NSOnState : NSOffState);
            return true;
        case Validation::PlayPause: {
            // Whenever the player is not running, the item is disabled and titled Play, whatever
            // the play state says.
            const bool running = mHost.iTunesIsRunning();
            item.setTitle(
                localized(running && mHost.menuPlayState() == kPlayStatePlaying ? "Pause" : "Play"));
            return running;
        }
        case Validation::Metronome:
            // The title follows the metronome even while the item is disabled, so a playing
            // metronome still reads Stop Metronome when no tempo shows.
            item.setTitle(localized(mHost.metronomeIsPlaying() ? "Stop Metronome" : "Start Metronome"));
            return mHost.menuDisplayedBPM() > 0;
        case Validation::PlayerRunning:
            return mHost.iTunesIsRunning();
        case Validation::Apply:
            return mHost.menuDisplayedBPM() > 0 && mHost.hasCurrentTrack();
        case Validation::TempoShown:
            return mHost.menuDisplayedBPM() > 0;
    }
    // Reached only for a value outside the enum.
    return true;
}

void MainMenu::establishKeyEquivalents() {
    // A missing store acts as an empty one, so every command with a fallback takes it.
    const PropertyList::Dictionary stored = mHost.storedShortcuts().value_or(PropertyList::Dictionary{});
    bool fallbackMissing = false;
    for (const ShortcutCommand& command : shortcutCommands()) {
        const auto entry = stored.find(command.name);
        std::optional<StoredShortcut> shortcut =
            storedShortcutFromValue(entry == stored.end() ? nullptr : &entry->second);
        // The fallback is chosen by tag after hasFallback matched by name. An entry that exists
        // but cannot be read gets no fallback here.
        if (entry == stored.end() && hasFallback(command.name)) {
            fallbackMissing = true;
            for (const FallbackShortcut& fallback : kFallbackShortcuts)
                if (fallback.tag == command.tag) shortcut = fallback.shortcut;
        }
        // No entry (or a broken one) is no shortcut: key code 0 would take "a" from the tap area.
        const StoredShortcut applied = shortcut.value_or(StoredShortcut{});
        setKeyEquivalent(command.tag, applied.modifierFlags, applied.keyCode);
    }
    // Shortcuts are applied first and persisted afterwards; convertKeyEquivalents reads the store
    // again and adds only the names still missing.
    if (fallbackMissing) convertKeyEquivalents();
}

void MainMenu::convertKeyEquivalents() {
    PropertyList::Dictionary stored = mHost.storedShortcuts().value_or(PropertyList::Dictionary{});
    bool added = false;
    for (const FallbackShortcut& fallback : kFallbackShortcuts) {
        // A present entry, even an unreadable one, is left untouched.
        if (stored.contains(fallback.command)) continue;
        stored[fallback.command] = valueForStoredShortcut(fallback.shortcut);
        added = true;
    }
    // Nothing is written when all three names were already stored.
    if (added) mHost.storeShortcuts(stored);
}

void MainMenu::setKeyEquivalent(long tag, uint64_t modifierFlags, int64_t keyCode) {
    // Mind the order: the struct takes the key code first, while the parameters give the flags
    // first. The item is found by tag across the whole main menu.
    setMenuKeyEquivalent(*mMainMenu, tag, StoredShortcut{keyCode, modifierFlags});
}
