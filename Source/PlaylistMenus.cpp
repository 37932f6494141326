/*
 * Builds the add-to-playlist menu and pull-down, the genre list and the Get Info command on top of
 * a player access object, a track model and a host. Playlist entries come from the running player,
 * cached in mPlayerEntries until forgotten, or else from the library-file reader. Each menu
 * rebuild copies the entries into mMenuEntries or mPopUpEntries, and a later choice finds its ID
 * in that copy by tag or index. Adding runs inside refreshAnswered: it checks the track's path,
 * finds the playlist, and adds the file unless the track is already there. Genres are read once by
 * a bundled script; a refresh that ran out of waiting marks them owed, and readOwedGenreList
 * retries before falling back to the bundle's plist.
 */
#include "Source/PlaylistMenus.h"

#include <QString>
#include <algorithm>

#include "Source/ApplescriptController.h"
#include "Source/PlayerAccess.h"
#include "Source/PlayerStatus.h"
#include "Source/PlaylistMenusHost.h"
#include "Source/UserPlaylists.h"
#include "platform/AppKit/Alert.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/PopUpButton.h"
#include "platform/AppleEvents/AEDescriptor.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/PropertyListSerialization.h"

namespace {

// Every menu title and alert text in this file passes through here by its key.
std::string localized(const char* key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

// The texts of a list descriptor's items that read as text and are not empty, in order.
std::vector<std::string> textsOfList(const AEDesc& list) {
    // Apple Event lists are 1-based, so i runs from 1 to count. An item that cannot be coerced to
    // UTF-8 text is skipped rather than ending the read. For example, a three-item list whose
    // second item fails and whose third is empty yields one string.
    std::vector<std::string> texts;
    long count = 0;
    if (AECountItems(&list, &count) != noErr) return texts;
    for (long i = 1; i <= count; ++i) {
        AEDesc item;
        if (AEGetNthDesc(&list, i, typeUTF8Text, nullptr, &item) != noErr) continue;
        std::string text(item.bytes().begin(), item.bytes().end());
        if (!text.empty()) texts.push_back(std::move(text));
    }
    return texts;
}

// Gives 0 both for an empty list and for a descriptor AECountItems rejects, so callers treat the
// two alike as no result.
long itemCount(const AEDesc& list) {
    long count = 0;
    return AECountItems(&list, &count) == noErr ? count : 0;
}

}  // namespace

PlaylistMenus::PlaylistMenus(PlaylistMenusHost& host, PlayerAccess& player, PlayerStatus& model,
                             std::unique_ptr<UserPlaylists> libraryPlaylists)
    : mHost(host), mPlayer(player), mModel(model), mLibraryPlaylists(std::move(libraryPlaylists)) {}

PlaylistMenus::~PlaylistMenus() = default;

// ---------------------------------------------------------------------------------------------
// Playlists.

std::vector<PlaylistEntry> PlaylistMenus::playlistEntries() {
    // The player is asked at most once until forgetPlayerPlaylists. mPlayerEntries stays set even
    // when the read found nothing, so after an empty read each call goes straight to the library
    // file without asking the player again.
    if (mHost.iTunesIsRunning()) {
        if (!mPlayerEntries) mPlayerEntries = readPlayerPlaylists();
        if (!mPlayerEntries->empty()) return *mPlayerEntries;
    }
    // The player may have been writing its library when it was read; what it lists until the
    // new read arrives is still offered.
    mLibraryPlaylists->readAgainIfChanged();
    std::vector<PlaylistEntry> entries;
    const auto& names = mLibraryPlaylists->playlists();
    const auto& ids = mLibraryPlaylists->playlistIDs();
    // Stops at the shorter list, so a name without an ID, or an ID without a name, is dropped
    // rather than paired with the wrong partner.
    for (size_t i = 0; i < names.size() && i < ids.size(); ++i) entries.push_back({names[i], ids[i]});
    return entries;
}

std::vector<PlaylistEntry> PlaylistMenus::readPlayerPlaylists() {
    std::vector<PlaylistEntry> entries;
    for (const auto& playlist : mPlayer.userPlaylists()) {
        const std::optional<std::string> name = playlist->name();
        const SInt64 id = playlist->persistentId();
        // A playlist whose name or ID did not read cannot be offered or found again.
        if (!name || id == 0 || id == -1) continue;
        entries.push_back({*name, id});
    }
    return entries;
}

std::vector<std::string> PlaylistMenus::playlists() {
    std::vector<std::string> names;
    // Moves each name out of the temporary vector that playlistEntries returned, so no copy is
    // made.
    for (auto& entry : playlistEntries()) names.push_back(std::move(entry.name));
    return names;
}

std::vector<SInt64> PlaylistMenus::playlistIDs() {
    std::vector<SInt64> ids;
    for (const auto& entry : playlistEntries()) ids.push_back(entry.persistentID);
    return ids;
}

size_t PlaylistMenus::playlistIndexForPersistentID(const std::vector<SInt64>& ids, SInt64 persistentID) {
    // std::find returns end when the ID is absent, so the distance equals ids.size(). For example,
    // ids {7, 9} and 5 give 2, which playlistPersistentIDForIndex turns back into 0.
    return static_cast<size_t>(std::find(ids.begin(), ids.end(), persistentID) - ids.begin());
}

SInt64 PlaylistMenus::playlistPersistentIDForIndex(const std::vector<SInt64>& ids, size_t index) {
    return index < ids.size() ? ids[index] : 0;
}

std::unique_ptr<NSMenu> PlaylistMenus::makeAddToPlaylistMenu() {
    auto menu = std::make_unique<NSMenu>(localized("Add to Playlist"));
    // The hook captures this, so the menu must not call it after these menus are destroyed.
    // mAddToPlaylistMenu does not own the menu; it lets menuNeedsUpdate tell this menu apart from
    // others that share the hook.
    menu->needsUpdate = [this](NSMenu& shown) { menuNeedsUpdate(shown); };
    mAddToPlaylistMenu = menu.get();
    return menu;
}

void PlaylistMenus::setAddToPlaylistPopUp(PopUpButton* popUp) {
    mAddToPlaylistPopUp = popUp;
    if (!popUp) return;
    // Passing null only clears the stored pointer. Hooks already installed on an earlier pop-up
    // are left in place.
    popUp->menuNeedsUpdate = [this] { popUpNeedsUpdate(); };
    popUp->action = [this] { addToPlaylist(); };
}

void PlaylistMenus::menuNeedsUpdate(NSMenu& menu) {
    if (&menu != mAddToPlaylistMenu) return;
    // A snapshot is taken before the rebuild. Each item's tag is its index into mMenuEntries,
    // which addToPlaylistFromMenu reads later even if the player's list has changed meanwhile. For
    // example, three playlists get tags 0, 1 and 2.
    mMenuEntries = playlistEntries();
    menu.removeAllItems();
    for (size_t i = 0; i < mMenuEntries.size(); ++i) {
        const long tag = static_cast<long>(i);
        menu.addItemWithTitle(mMenuEntries[i].name, [this, tag] { addToPlaylistFromMenu(tag); })->setTag(tag);
    }
}

void PlaylistMenus::popUpNeedsUpdate() {
    if (!mAddToPlaylistPopUp) return;
    mPopUpEntries = playlistEntries();
    // Removes items from the end down to item 0, the pull-down's image, which stays. Entry i
    // therefore sits at item i + 1, with i as its tag.
    while (mAddToPlaylistPopUp->numberOfItems() > 1)
        mAddToPlaylistPopUp->removeItemAtIndex(mAddToPlaylistPopUp->numberOfItems() - 1);
    // The pop-up's command is enabled while the player runs, as the menus validate it.
    const bool running = mHost.iTunesIsRunning();
    for (size_t i = 0; i < mPopUpEntries.size(); ++i) {
        mAddToPlaylistPopUp->addItemWithTitle(mPopUpEntries[i].name, static_cast<long>(i));
        mAddToPlaylistPopUp->itemAtIndex(mAddToPlaylistPopUp->numberOfItems() - 1)->enabled = running;
    }
}

void PlaylistMenus::addToPlaylistFromMenu(long tag) {
    // A negative tag cannot come from an item menuNeedsUpdate built. Without a current track there
    // is nothing to add.
    if (!mModel.track() || tag < 0) return;
    std::vector<SInt64> ids;
    for (const auto& entry : mMenuEntries) ids.push_back(entry.persistentID);
    const SInt64 id = playlistPersistentIDForIndex(ids, static_cast<size_t>(tag));
    // An ID of 0 means the tag lies past the end of the snapshot.
    if (id == 0) return;
    addToPlaylistWithID(id);
}

void PlaylistMenus::addToPlaylist() {
    if (!mModel.track() || !mAddToPlaylistPopUp) return;
    const int k = mAddToPlaylistPopUp->indexOfSelectedItem();
    // Index 0 is the image item, so index k maps to mPopUpEntries[k - 1]. For example, with two
    // entries k = 1 and k = 2 pass, while k = 3 fails because 2 < 3.
    if (k < 1 || mPopUpEntries.size() < static_cast<size_t>(k)) return;
    addToPlaylistWithID(mPopUpEntries[static_cast<size_t>(k) - 1].persistentID);
}

void PlaylistMenus::addToPlaylistWithID(SInt64 persistentID) {
    // One command: a player that leaves a request unanswered is not waited on again.
    mPlayer.refreshAnswered([&] { addTrackToPlaylist(persistentID); });
}

void PlaylistMenus::addTrackToPlaylist(SInt64 persistentID) {
    // A local shared_ptr keeps the track alive through the several requests below, even if the
    // model replaces its track meanwhile.
    const std::shared_ptr<PlayerTrack> track = mModel.track();
    if (!track) return;
    const std::optional<std::string> path = track->path();
    if (!path) {
        // A stream has no file to add; only a silent player is worth telling about.
        if (!mHost.iTunesIsResponding(kAddProbeTicks)) addToPlaylistFailed();
        return;
    }
    const std::shared_ptr<PlayerPlaylist> playlist = mPlayer.playlistWithPersistentId(persistentID);
    if (!playlist) {
        // Not found is no failure while the player answers (the playlist went meanwhile); a
        // silent player would otherwise drop the user's choice without a word.
        if (!mHost.iTunesIsResponding(kAddProbeTicks)) addToPlaylistFailed();
        return;
    }
    // If the track is already in the playlist, nothing is added and nothing is reported.
    if (playlist->trackWithPersistentId(track->persistentId())) return;
    // fnfErr means the track's file is gone, and the alert shows its path. Any other nonzero
    // status is reported as an unresponsive player.
    const SInt16 status = mPlayer.addTrackPath(*path, playlist.get());
    if (status == fnfErr)
        trackFileMissing(*path);
    else if (status != 0)
        addToPlaylistFailed();
}

void PlaylistMenus::addToPlaylistFailed() {
    unresponsiveAlert("Add to playlist failed");
}

void PlaylistMenus::trackFileMissing(const std::string& path) {
    std::string text = localized("TRACKFILEMISSING");
    // Only the first %@ is replaced by the path. A localized text without %@ is shown unchanged.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, path);
    failureAlert("Add to playlist failed", text);
}

void PlaylistMenus::unresponsiveAlert(const char* message) {
    failureAlert(message, localized("ITUNESNOTRESPONDING"));
}

// The message is localized here, so callers pass keys, not text. As a sheet on the main window,
// the alert returns at once and brings that window forward when dismissed. With no visible window,
// runModal blocks until the user answers.
void PlaylistMenus::failureAlert(const char* message, const std::string& informativeText) {
    NSAlert alert;
    alert.addButtonWithTitle(localized("OK"));
    alert.messageText = localized(message);
    alert.informativeText = informativeText;
    alert.alertStyle = NSAlertStyle::Critical;
    if (Window* window = mHost.sheetWindow())
        alert.beginSheetModalForWindow(window, [this](NSModalResponse) { mHost.showMainWindow(); });
    else
        alert.runModal();
}

// ---------------------------------------------------------------------------------------------
// Genres.

std::vector<std::string> PlaylistMenus::genreListFrom(std::vector<std::string> genres) {
    // stable_sort with a case-insensitive compare keeps genres that differ only in case in the
    // order they were read, for example "rock" before "Rock" if read that way.
    std::stable_sort(genres.begin(), genres.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    // The first entry is always present, so selectGenre's index 0 means "not specified". The
    // separator follows only when at least one genre does: {} gives one entry and {Pop} gives
    // three.
    genres.insert(genres.begin(), localized("Genre not specified"));
    if (genres.size() > 1) genres.insert(genres.begin() + 1, kGenreSeparator);
    return genres;
}

std::vector<std::string> PlaylistMenus::genres() {
    // No new attempt is made while the list is owed; readOwedGenreList makes the retry.
    if (!mGenreList && !mGenreListOwed) getGenreList();
    // Neither the player nor the resources gave a list: the pop-up still needs its first entry.
    if (!mGenreList) return genreListFrom({});
    return *mGenreList;
}

void PlaylistMenus::getGenreList() {
    // The probe and the script are requests of the refresh: what is left of its waiting may not
    // cover them, which is no failure of the player.
    const unsigned cutBefore = mPlayer.requestsCutShort();
    // The list is owed only when requestsCutShort rose during this attempt, meaning one of its
    // requests was cut by the refresh's budget. Otherwise the failure belongs to the player, and
    // the bundle's defaults are used.
    const auto owe = [&] {
        if (mPlayer.requestsCutShort() == cutBefore) return false;
        mGenreListOwed = true;
        mHost.genreListOwed();
        return true;
    };
    if (!mHost.iTunesIsResponding(kScriptProbeTicks)) {
        if (!owe()) getGenreListFailed();
        return;
    }
    // If the player responds but is no longer running, nothing is read and nothing is marked. The
    // next genres() call therefore asks again.
    if (!mHost.iTunesIsRunning()) return;
    std::optional<AEDesc> result;
    try {
        ApplescriptController script = ApplescriptController::withResource("GetGenreList");
        // The script's events go through the player's request path, so they count against the
        // refresh's waiting and can be cut short, which owe() then detects.
        script.setSender([this](SInt32 timeout, const std::function<OSStatus(SInt32)>& send) {
            return mPlayer.sendAsRequest(timeout, send);
        });
        result = script.run();
    } catch (...) {
        result.reset();
    }
    // A missing result caused by the budget keeps the current list. A missing or empty result from
    // any other cause replaces it with the bundle's defaults.
    if (!result && owe()) return;
    if (!result || itemCount(*result) < 1) {
        getGenreListFailed();
        return;
    }
    mGenreListOwed = false;
    // genresChanged fires only when a new list replaces an earlier one. On the first read,
    // genres() returns the new list directly to its caller.
    const bool hadList = mGenreList.has_value();
    mGenreList = genreListFrom(textsOfList(*result));
    if (hadList) mHost.genresChanged();
}

void PlaylistMenus::readOwedGenreList(bool wholeBudget) {
    if (!mGenreListOwed) return;
    getGenreList();
    // The probe and the script are two replies: a player too slow for both within one budget
    // would be asked for ever.
    if (mGenreListOwed && wholeBudget) getGenreListFailed();
    // Meanwhile the pop-up offered the list's first entry alone.
    if (!mGenreListOwed) mHost.genresChanged();
}

void PlaylistMenus::getGenreListFailed() {
    std::vector<std::string> names;
    // Reads an array of strings from the bundle's DefaultGenres.plist. A missing file, a root that
    // is not an array, or items that are not strings give fewer names, down to none. genreListFrom
    // still adds the first entry, and clearing the owed flag ends the retries.
    if (auto path = NSBundle::mainBundle().pathForResource("DefaultGenres", "plist")) {
        const Result<PropertyList> read = PropertyListSerialization::propertyListWithContentsOfFile(*path);
        if (read && read.value().array())
            for (const PropertyList& name : *read.value().array())
                if (name.string() && !name.string()->empty()) names.push_back(*name.string());
    }
    mGenreList = genreListFrom(std::move(names));
    mGenreListOwed = false;
}

void PlaylistMenus::selectGenre(int index, const std::string& title) {
    const std::shared_ptr<PlayerTrack> track = mModel.track();
    if (!track || index < 0) return;
    // Any index other than 0 stores the title as shown in the pop-up; nothing is looked up in
    // mGenreList.
    track->setGenre(index == 0 ? std::string() : title);
}

// ---------------------------------------------------------------------------------------------
// Get Info.

void PlaylistMenus::getTrackInfo() {
    // Get Info's script needs assistive access. The first button, Open, opens the Universal Access
    // pane, either from the sheet's handler or after runModal returns.
    if (!mHost.accessibilityEnabled()) {
        NSAlert alert;
        alert.addButtonWithTitle(localized("Open"));
        alert.addButtonWithTitle(localized("Cancel"));
        alert.messageText = localized("\"Enable access for assistive devices\" not enabled.");
        alert.informativeText = localized("UNIVERSALACCESS") + " " + localized("UNIVERSALOPEN");
        alert.alertStyle = NSAlertStyle::Critical;
        if (Window* window = mHost.sheetWindow()) {
            alert.beginSheetModalForWindow(window, [this](NSModalResponse answer) {
                mHost.showMainWindow();
                if (answer == NSAlertFirstButtonReturn) openUniversalAccessPrefs();
            });
        } else if (alert.runModal() == NSAlertFirstButtonReturn) {
            openUniversalAccessPrefs();
        }
        return;
    }
    if (!mHost.iTunesIsResponding(kScriptProbeTicks)) {
        getTrackInfoFailed();
        return;
    }
    if (!mHost.iTunesIsRunning()) return;
    // Script errors are swallowed; Get Info alerts only when the player does not respond to the
    // probe.
    try {
        ApplescriptController::withResource("GetInfo").run();
    } catch (...) {
    }
}

void PlaylistMenus::getTrackInfoFailed() {
    unresponsiveAlert("Get track info failed");
}

void PlaylistMenus::openUniversalAccessPrefs() {
    mHost.openFile(kUniversalAccessPrefs);
}
