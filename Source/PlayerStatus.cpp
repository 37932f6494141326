/*
 * Builds the program's picture of the player's current track, either from a playerInfo notice's
 * own fields or by asking the player through PlayerAccess. Every request is bracketed by a
 * snapshot of the player's cut-short counter and its unanswered flag, and a value whose request
 * was cut short or went unanswered is marked owed and shown as not known. readOwedValues later
 * asks for those values again, giving the first one the whole turn's budget. The model also
 * answers rule conditions by property name, and walks the current playlist to find the next track
 * whose tempo is not done.
 */
#include "Source/PlayerStatus.h"

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "Source/PlayerStatusHost.h"
#include "platform/AppKit/Image.h"
#include "platform/Foundation/Bundle.h"

namespace {

// Five player codes map to three states: three codes all count as playing, and any code missing
// from the table falls through to none in playStateForPlayerState.
constexpr std::array<std::pair<UInt32, PlayState>, 5> kPlayStates{{
    {fourCC("kPSP"), kPlayStatePlaying},
    {fourCC("kPSF"), kPlayStatePlaying},
    {fourCC("kPSR"), kPlayStatePlaying},
    {fourCC("kPSp"), kPlayStatePaused},
    {fourCC("kPSS"), kPlayStateStopped},
}};

std::string localized(const char* key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

// The pointer points into `info` and stays valid only while that dictionary lives unchanged.
const PropertyList* infoValue(const PropertyList::Dictionary& info, const char* key) {
    auto found = info.find(key);
    return found == info.end() ? nullptr : &found->second;
}

// A value of another type counts as absent, exactly like a missing key.
std::optional<std::string> infoText(const PropertyList::Dictionary& info, const char* key) {
    const PropertyList* value = infoValue(info, key);
    if (value == nullptr) return std::nullopt;
    if (const std::string* text = value->string()) return *text;
    return std::nullopt;
}

// Numbers as they are (unsigned ones above the signed range keep their bits), texts by their
// leading integer, anything else 0.
SInt64 infoInteger(const PropertyList::Dictionary& info, const char* key) {
    const PropertyList* value = infoValue(info, key);
    if (value == nullptr) return 0;
    // For example, an unsigned 18446744073709551615 comes back as -1, which updateAssigned and
    // getNextTrack treat as no ID.
    if (auto number = value->integer()) return *number;
    if (auto number = value->unsignedInteger()) return static_cast<SInt64>(*number);
    // strtoll reads only the leading digits, so "12abc" gives 12 and "abc" gives 0.
    if (const std::string* text = value->string()) return std::strtoll(text->c_str(), nullptr, 10);
    return 0;
}

// Only file and store locations are worth asking for; any other location keeps the placeholder.
bool artworkWorthFetching(const std::string& location) {
    return location.starts_with("file:/") || location.starts_with("itms:/");
}

}  // namespace

PlayState playStateForPlayerState(UInt32 playerState) {
    for (const auto& [code, state] : kPlayStates)
        if (code == playerState) return state;
    return kPlayStateNone;
}

// Without info the notice keeps id 0, state none and no info. Both fields are read from *info
// before it is moved into the notice, and the state names are distinct, so at most one of them
// matches.
PlayerNotice PlayerNotice::fromUserInfo(std::optional<PropertyList::Dictionary> info) {
    static constexpr std::pair<std::string_view, PlayState> kNoticeStates[] = {
        {"Paused", kPlayStatePaused}, {"Stopped", kPlayStateStopped}, {"Playing", kPlayStatePlaying}};
    PlayerNotice notice;
    if (!info) return notice;
    notice.id = infoInteger(*info, "PersistentID");
    if (const auto text = infoText(*info, "Player State"))
        for (const auto& [name, state] : kNoticeStates)
            if (*text == name) notice.state = state;
    notice.info = std::move(info);
    return notice;
}

PlayerStatus::PlayerStatus(PlayerStatusHost& controller, PlayerAccess& player)
    : mController(controller), mPlayer(player) {
    // statusText asks the controller whether the player runs, so the controller must already
    // answer during construction.
    mTrackName = statusText();
    mNoArtwork = NSImage::imageNamed("NoArtwork.png");
    mNoArtworkForNotify = NSImage::imageNamed("NoArtwork_white.png");
}

std::string PlayerStatus::statusText() {
    return localized(mController.iTunesIsRunning() ? "iTunes not playing" : "iTunes not running");
}

std::shared_ptr<NSImage> PlayerStatus::artwork() const {
    return mArtwork ? mArtwork : mNoArtwork;
}

std::shared_ptr<NSImage> PlayerStatus::artworkForNotify() const {
    return mArtwork ? mArtwork : mNoArtworkForNotify;
}

PlayState PlayerStatus::eyeTunesState() const {
    return playStateForPlayerState(mPlayer.playerState());
}

// Integer division gives whole stars: 60 gives 3, 19 gives 0 and so "", and -1 (not known) also
// gives 0. Anything from 120 up gives more than 5, which also yields "".
std::string PlayerStatus::trackRatingStars() const {
    const int stars = mTrackRating / 20;
    if (stars < 1 || stars > 5) return {};
    std::string text;
    for (int i = 0; i < stars; ++i) text += "\u2605";
    return text;
}

namespace {

struct StatusProperty {
    std::string_view name;
    PropertyList (*read)(const PlayerStatus&);
};

// Looked up by exact name, one entry after another. The star entries ignore the model and return
// fixed ratings, so a condition can compare trackRating against them.
constexpr StatusProperty kStatusProperties[] = {
    {"trackName", [](const PlayerStatus& s) { return PropertyList(s.trackName()); }},
    {"trackArtist", [](const PlayerStatus& s) { return PropertyList(s.trackArtist()); }},
    {"trackAlbum", [](const PlayerStatus& s) { return PropertyList(s.trackAlbum()); }},
    {"trackGenre", [](const PlayerStatus& s) { return PropertyList(s.trackGenre()); }},
    {"trackRatingStars", [](const PlayerStatus& s) { return PropertyList(s.trackRatingStars()); }},
    {"trackBPM", [](const PlayerStatus& s) { return PropertyList(s.trackBPM()); }},
    {"trackDuration", [](const PlayerStatus& s) { return PropertyList(s.trackDuration()); }},
    {"trackNumber", [](const PlayerStatus& s) { return PropertyList(s.trackNumber()); }},
    {"trackRating", [](const PlayerStatus& s) { return PropertyList(s.trackRating()); }},
    {"playerVolume", [](const PlayerStatus& s) { return PropertyList(s.playerVolume()); }},
    {"playState", [](const PlayerStatus& s) { return PropertyList(s.playState()); }},
    {"persistentID", [](const PlayerStatus& s) { return PropertyList(int64_t{s.persistentID()}); }},
    {"assigned", [](const PlayerStatus& s) { return PropertyList(s.assigned()); }},
    {"nostars", [](const PlayerStatus&) { return PropertyList(PlayerStatus::nostars); }},
    {"onestar", [](const PlayerStatus&) { return PropertyList(PlayerStatus::onestar); }},
    {"twostars", [](const PlayerStatus&) { return PropertyList(PlayerStatus::twostars); }},
    {"threestars", [](const PlayerStatus&) { return PropertyList(PlayerStatus::threestars); }},
    {"fourstars", [](const PlayerStatus&) { return PropertyList(PlayerStatus::fourstars); }},
    {"fivestars", [](const PlayerStatus&) { return PropertyList(PlayerStatus::fivestars); }},
};

}  // namespace

// An unknown name gives no value, not an error.
std::optional<PropertyList> PlayerStatus::valueForKeyPath(std::string_view keyPath) const {
    for (const StatusProperty& property : kStatusProperties)
        if (property.name == keyPath) return property.read(*this);
    return std::nullopt;
}

// Only the track identity is dropped here, together with the debts; the texts, rating and artwork
// stay as they were.
void PlayerStatus::clearTrack() {
    mTrack.reset();
    mTrackBPM = 0;
    mPersistentID = 0;
    mAssigned = false;
    mNoticeLocation.reset();
    forgetOwedValues();
}

// clearTrack runs last, so a reset also forgets every owed value and the flags that say which
// track and state are owed.
void PlayerStatus::reset() {
    mTrackName = statusText();
    mOldTrackName.clear();
    mTrackArtist.clear();
    mTrackAlbum.clear();
    mTrackGenre.clear();
    mTrackDuration = mTrackNumber = mTrackRating = mTrackOldRating = 0;
    mPlayerVolume = 70;
    mNoNextPlaylistID = 0;
    mPlayState = kPlayStateNone;
    mArtwork.reset();
    clearTrack();
}

namespace {

using Value = PlayerStatus::PlayerValue;

PlayerStatus::PlayerValues valuesOf(std::initializer_list<Value> values) {
    PlayerStatus::PlayerValues set;
    for (Value value : values) set.set(static_cast<size_t>(value));
    return set;
}

// What a notice's refresh asks the player beside what the notice itself tells: the BPM, the
// rating and the volume first, as the window shows them.
const PlayerStatus::PlayerValues kValuesBesideTheNotice =
    valuesOf({Value::BPM, Value::Rating, Value::Volume, Value::Duration, Value::Artwork});

}  // namespace

// How each value is read from the track and the player, and what it shows while not known.
struct PlayerStatus::ValueAccess {
    // Each entry pairs a value with two functions: `read` fetches it from the player, and
    // `unknown` shows it as not known.
    PlayerValue value;
    void (*read)(PlayerStatus&, const PlayerTrack&);
    void (*unknown)(PlayerStatus&);
};

// The table is indexed by the enum value. The static_assert checks the count only, so the entries
// must be listed in the enum's order.
const PlayerStatus::ValueAccess& PlayerStatus::access(PlayerValue value) {
    using S = PlayerStatus;
    using T = PlayerTrack;
    static constexpr ValueAccess kAccess[] = {
        {Value::Name, [](S& s, const T& t) { s.setTrackName(t.name()); }, [](S& s) { s.mTrackName.clear(); }},
        {Value::Artist, [](S& s, const T& t) { s.setTrackArtist(t.artist()); },
         [](S& s) { s.mTrackArtist.clear(); }},
        {Value::Album, [](S& s, const T& t) { s.setTrackAlbum(t.album()); },
         [](S& s) { s.mTrackAlbum.clear(); }},
        {Value::Genre, [](S& s, const T& t) { s.setTrackGenre(t.genre()); },
         [](S& s) { s.mTrackGenre.clear(); }},
        {Value::PersistentID, [](S& s, const T& t) { s.mPersistentID = t.persistentId(); },
         [](S& s) { s.mPersistentID = -1; }},
        {Value::BPM, [](S& s, const T& t) { s.mTrackBPM = t.bpm(); }, [](S& s) { s.mTrackBPM = -1; }},
        {Value::Rating, [](S& s, const T& t) { s.mTrackRating = t.rating(); },
         [](S& s) { s.mTrackRating = -1; }},
        {Value::Volume, [](S& s, const T&) { s.mPlayerVolume = s.mPlayer.playerVolume(); },
         [](S& s) { s.mPlayerVolume = -1; }},
        {Value::TrackNumber, [](S& s, const T& t) { s.mTrackNumber = t.trackNumber(); },
         [](S& s) { s.mTrackNumber = -1; }},
        {Value::Duration, [](S& s, const T& t) { s.mTrackDuration = t.duration(); },
         [](S& s) { s.mTrackDuration = -1; }},
        {Value::Artwork,
         [](S& s, const T& t) {
             // A stream shows the placeholder, never the artwork of the track before it.
             s.mArtwork.reset();
             // The notice's location takes precedence over the track's own; when the notice set
             // one, the track's location is not consulted.
             if (!artworkWorthFetching(s.mNoticeLocation ? *s.mNoticeLocation : t.location().value_or("")))
                 return;
             auto images = t.artwork();
             // Only the first image is kept; when there is none, the placeholder shows.
             if (!images.empty()) s.mArtwork = images.front();
         },
         [](S& s) { s.mArtwork.reset(); }},
    };
    static_assert(std::size(kAccess) == static_cast<size_t>(Value::Count), "one entry per value, in order");
    return kAccess[static_cast<size_t>(value)];
}

// For example, if the counter is 3 before a request and 4 after, that request was cut short, so
// the value was not read.
bool PlayerStatus::answeredSince(unsigned cutBefore) const {
    return mPlayer.requestsCutShort() == cutBefore && !mPlayer.refreshUnanswered();
}

// The owed bit is set or cleared from this read alone, so reading a value later clears any earlier
// debt for it.
bool PlayerStatus::readValue(PlayerValue value) {
    const unsigned cutBefore = mPlayer.requestsCutShort();
    access(value).read(*this, *mTrack);
    const bool read = answeredSince(cutBefore);
    mOwed.set(static_cast<size_t>(value), !read);
    return read;
}

// Existing owed bits are kept; the new ones are added to them.
void PlayerStatus::oweValues(const PlayerValues& values) {
    for (size_t i = 0; i < values.size(); ++i)
        if (values.test(i)) access(static_cast<PlayerValue>(i)).unknown(*this);
    mOwed |= values;
}

// The controller is told so that it schedules a turn to ask again. The assigned flag is cleared
// until the track is known.
void PlayerStatus::oweTrack(const PlayerValues& values) {
    mTrack.reset();
    mAssigned = false;
    mTrackOwed = true;
    oweValues(values);
    mController.playerValuesOwed();
}

// Values are read in bit order, which is the enum order. The assigned flag is recomputed once at
// the end, because it depends on both the ID and the BPM.
void PlayerStatus::readValues(const PlayerValues& values) {
    for (size_t i = 0; i < values.size(); ++i)
        if (values.test(i)) readValue(static_cast<PlayerValue>(i));
    updateAssigned();
    if (mOwed.any()) mController.playerValuesOwed();
}

// The returned set holds only track values that were read now, never the state or the track
// itself. `first` records whether the next request is the turn's first, the one with the whole
// budget.
PlayerStatus::PlayerValues PlayerStatus::readOwedValues() {
    PlayerValues read;
    bool first = true;
    if (mStateOwed) {
        const unsigned cutBefore = mPlayer.requestsCutShort();
        mPlayState = eyeTunesState();
        // If the state is still unanswered, nothing else is asked in this turn.
        if (!answeredSince(cutBefore)) return read;
        mStateOwed = false;
        first = false;
    }
    if (mTrackOwed) {
        const unsigned cutBefore = mPlayer.requestsCutShort();
        mTrack = mPlayer.currentTrack();
        if (!answeredSince(cutBefore)) return read;
        mTrackOwed = false;
        first = false;
        // reset also sets the play state to none, so the state just read is saved and put back.
        if (!mTrack) {
            // It plays none: as a refresh that found none shows it.
            const PlayState state = mPlayState;
            reset();
            mPlayState = state;
            return read;
        }
    }
    // With no track there is nothing to read values from, so the debts are dropped.
    if (!mTrack) {
        mOwed.reset();
        return read;
    }
    // The loop runs over a copy because readValue changes mOwed as it goes.
    const PlayerValues owed = mOwed;
    for (size_t i = 0; i < owed.size(); ++i) {
        if (!owed.test(i)) continue;
        if (readValue(static_cast<PlayerValue>(i))) {
            read.set(i);
        } else if (first && !mPlayer.refreshUnanswered()) {
            // It had the whole budget of the turn and was cut short even so: the artwork takes
            // several requests, and asked again it would only be cut short again. The first read
            // of an ID also reads the player's version, which is kept: it gets a second turn.
            if (mCutWithWholeBudget.test(i)) mOwed.reset(i);
            // A trace: the artwork is cut short as a turn's first request, so its bit is set and
            // it stays owed. In the next turn it is cut short first again; now the bit is already
            // set, so it is no longer owed and shows as not known.
            mCutWithWholeBudget.set(i);
        }
        // Only the first owed value is counted as having had the whole budget.
        first = false;
    }
    if (read.test(static_cast<size_t>(Value::PersistentID)) || read.test(static_cast<size_t>(Value::BPM)))
        updateAssigned();
    return read;
}

void PlayerStatus::updateAssigned() {
    mAssigned = false;
    // An ID of 0 or -1 (not known) or a BPM that is not positive leaves the flag false without
    // asking the controller.
    if (mPersistentID != 0 && mPersistentID != -1 && mTrackBPM > 0)
        mAssigned = mController.trackAssigned(mPersistentID, mTrackBPM, false);
}

void PlayerStatus::updateWithPlayerBridge() {
    if (!mController.iTunesIsRunning()) {
        reset();
        return;
    }
    // The debts of the previous refresh are dropped so that they do not mix with this refresh's.
    forgetOwedValues();
    const unsigned stateCutBefore = mPlayer.requestsCutShort();
    mPlayState = eyeTunesState();
    // The probe runs only when the state came back as none. If the probe fails but the state
    // request itself was answered, nothing is owed and the text reads not responding.
    if (mPlayState == kPlayStateNone && !mController.iTunesIsResponding(kProbeTicks)) {
        mTrackName = localized("iTunes not responding");
        // A state the player did not give is asked again, then the track and its values; what
        // shows stays until they come.
        if (!answeredSince(stateCutBefore)) {
            mStateOwed = mTrackOwed = true;
            // The bits are set without calling the `unknown` functions, so the values already
            // shown stay on screen until they are read.
            mOwed.set();
            mController.playerValuesOwed();
        }
        return;
    }
    const unsigned cutBefore = mPlayer.requestsCutShort();
    mTrack = mPlayer.currentTrack();
    if (!answeredSince(cutBefore)) {
        // Clearing the notice's location makes the later artwork test use the track's own
        // location.
        mNoticeLocation.reset();
        oweTrack(PlayerValues().set());
        return;
    }
    if (!mTrack) {
        // Only the name changes to the status text; the artist, album and the other texts stay as
        // they were.
        clearTrack();
        mTrackName = localized("iTunes not playing");
        return;
    }
    mNoticeLocation.reset();
    readValues(PlayerValues().set());
}

void PlayerStatus::updateForNotification(const PlayerNotice& notice) {
    const std::optional<PropertyList::Dictionary>& info = notice.info;
    const PlayState state = notice.state;
    forgetOwedValues();
    mPlayState = state;
    mTrack.reset();
    // mTrack is already cleared here, so getNextTrack returns null until a later refresh.
    if (state == kPlayStateNone) return;  // the last track's texts stay on screen
    const unsigned cutBefore = mPlayer.requestsCutShort();
    mTrack = mPlayer.currentTrack();
    // A player that did not say which track it plays has not said it plays none.
    const bool trackRead = answeredSince(cutBefore);
    // reset also replaces the notice's play state with none.
    if (!mTrack && trackRead) {
        reset();
        return;
    }
    // The previous name and rating are saved before the notice's texts overwrite them.
    mOldTrackName = mTrackName;
    mTrackOldRating = mTrackRating;
    if (!info) {
        mNoticeLocation.reset();
        if (mTrack)
            readValues(PlayerValues().set());
        else
            oweTrack(PlayerValues().set());
        return;
    }
    auto location = infoText(*info, "Location");
    if (!location) location = infoText(*info, "Store URL");
    // The location is set even when the notice names neither field, so the artwork test then never
    // falls back to the track's own location.
    mNoticeLocation = location.value_or("");
    setTrackName(infoText(*info, "Name"));
    setTrackArtist(infoText(*info, "Artist"));
    setTrackAlbum(infoText(*info, "Album"));
    setTrackGenre(infoText(*info, "Genre"));
    // The cast keeps only the low 32 bits of the number.
    mTrackNumber = static_cast<SInt32>(infoInteger(*info, "Track Number"));
    // The ID is 0 when the notice had none, and then updateAssigned leaves the flag false.
    mPersistentID = notice.id;
    if (!mTrack) {
        // The notice's texts and state stand; the rest is not known until the player answers.
        oweTrack(kValuesBesideTheNotice);
        return;
    }
    readValues(kValuesBesideTheNotice);
}

// When the current playlist's ID matches the one remembered in mNoNextPlaylistID, the walk is
// skipped; a different playlist clears that memory.
std::shared_ptr<PlayerTrack> PlayerStatus::getNextTrack(bool onlyConfirmed, bool& noneLeft) {
    noneLeft = false;
    if (!mTrack) return nullptr;
    auto playlist = mPlayer.currentPlaylist();
    if (!playlist) return nullptr;
    if (mNoNextPlaylistID != 0) {
        if (mNoNextPlaylistID == playlist->persistentId()) return nullptr;
        mNoNextPlaylistID = 0;
    }
    const SInt32 index = mTrack->trackIndex();
    const SInt32 count = playlist->trackCount();
    // An index past the end (or unreadable) would start the walk elsewhere in the list.
    if (index <= 0 || count <= 0 || index >= count) return nullptr;
    auto tracks = playlist->tracksFromIndex(index);
    // The first track the iterator yields is skipped; the one after it is the first candidate.
    if (!tracks || !tracks->nextTrack()) return nullptr;
    auto candidate = tracks->nextTrack();
    if (!candidate) return nullptr;

    auto done = [&](const PlayerTrack& track) {
        const SInt32 bpm = track.bpm();
        if (bpm <= 0) return false;
        if (!onlyConfirmed) return true;
        const SInt64 id = track.persistentId();
        return id != 0 && id != -1 && mController.trackAssigned(id, bpm, false);
    };
    // When the very next track is not done, nothing needs skipping and null is returned.
    if (!done(*candidate)) return nullptr;
    // A trace: if the next tracks are A (done), B (done) and C (not done), C is returned. If they
    // are only A and B, both done, B is returned with noneLeft set.
    for (;;) {
        auto next = tracks->nextTrack();
        if (!next) {
            noneLeft = true;
            return candidate;
        }
        candidate = std::move(next);
        if (!done(*candidate)) return candidate;
    }
}
