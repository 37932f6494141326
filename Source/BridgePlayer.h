// The player reached through the shared player bridge.
#pragma once

#include "Source/PlayerAccess.h"

// Only declared here, so the header does not pull in the bridge's headers; the .cpp includes them.
class PBPlaylist;
class PBTrack;

// Main thread only.
class BridgePlayer : public PlayerAccess {
public:
    // The class holds no state: each override forwards to PlayerBridge::sharedInstance().
    UInt32 playerState() const override;
    SInt32 playerVolume() const override;
    // Null when the bridge reports no current track.
    std::shared_ptr<PlayerTrack> currentTrack() const override;
    std::shared_ptr<PlayerPlaylist> currentPlaylist() const override;
    SInt32 playerPosition() const override;
    void nextTrack() const override;
    void backTrack() const override;
    void playPause() const override;
    void fastForward() const override;
    void rewind() const override;
    void resume() const override;
    // A track of another implementation is ignored.
    void playTrack(const PlayerTrack& track) const override;
    void setPlayerPosition(SInt32 seconds) const override;
    // Runs refresh inside a request batch of its own; true unless that batch reports a request
    // left unanswered.
    bool refreshAnswered(const std::function<void()>& refresh) override;
    // False when no batch is open.
    bool refreshUnanswered() const override;
    // 0 when no batch is open.
    unsigned requestsCutShort() const override;
    OSStatus sendAsRequest(SInt32 timeoutTicks, const std::function<OSStatus(SInt32 ticks)>& send) override;
    void setPlayerVolume(SInt32 volume) const override;
    std::vector<std::shared_ptr<PlayerPlaylist>> userPlaylists() const override;
    std::shared_ptr<PlayerPlaylist> playlistWithPersistentId(SInt64 persistentId) const override;
    std::shared_ptr<PlayerTrack> trackWithPersistentId(SInt64 persistentId) const override;
    // Returns paramErr for a playlist of another implementation; a null playlist goes to the
    // bridge as null.
    SInt16 addTrackPath(const std::string& path, const PlayerPlaylist* playlist) const override;
    // Does nothing for a foreign track or playlist.
    void removeTrack(const PlayerTrack& track, const PlayerPlaylist* playlist) const override;
};

// One of the bridge's playlists as the commands see it.
class BridgePlaylist : public PlayerPlaylist {
public:
    // Shares ownership of the bridge's playlist, which stays alive as long as any wrapper does.
    explicit BridgePlaylist(std::shared_ptr<PBPlaylist> playlist) : mPlaylist(std::move(playlist)) {}

    SInt64 persistentId() const override;
    std::optional<std::string> name() const override;
    SInt32 trackCount() const override;
    std::shared_ptr<PlayerTrack> trackWithPersistentId(SInt64 persistentId) const override;
    // Null when the bridge gives no enumerator for that index.
    std::unique_ptr<PlayerTrackCursor> tracksFromIndex(SInt32 index) const override;

    // Lets BridgePlayer unwrap a playlist it handed out; the reference is valid only while this
    // wrapper lives.
    const std::shared_ptr<PBPlaylist>& pbPlaylist() const { return mPlaylist; }

private:
    std::shared_ptr<PBPlaylist> mPlaylist;
};

// One of the bridge's tracks as the model sees it.
class BridgeTrack : public PlayerTrack {
public:
    // Shares ownership of the bridge's track, so the wrapper never dangles.
    explicit BridgeTrack(std::shared_ptr<PBTrack> track) : mTrack(std::move(track)) {}

    std::optional<std::string> name() const override;
    std::optional<std::string> artist() const override;
    std::optional<std::string> album() const override;
    std::optional<std::string> genre() const override;
    SInt32 trackNumber() const override;
    SInt32 duration() const override;
    SInt32 rating() const override;
    SInt32 bpm() const override;
    // True when the bridge reports the write made; Controller abandons an Assign on false.
    bool setBpm(SInt32 bpm) const override;
    void setRating(SInt32 rating) const override;
    SInt64 persistentId() const override;
    std::optional<std::string> location() const override;
    std::optional<std::string> path() const override;
    void setGenre(const std::string& genre) const override;
    std::vector<std::shared_ptr<NSImage>> artwork() const override;
    SInt32 trackIndex() const override;

    // Lets BridgePlayer unwrap a track it handed out, for playTrack and removeTrack.
    const std::shared_ptr<PBTrack>& pbTrack() const { return mTrack; }

private:
    std::shared_ptr<PBTrack> mTrack;
};
