// The player monitor: the life of the player's notices, from their arrival to the track model's
// refresh, and the turns that ask again for what a refresh could not read.
//
// Notices can come far faster than the player answers a refresh (several requests), and only the
// latest one matters: each notice replaces the one kept, and one refresh runs for it at the end of
// the main-loop turn, whether it names a new track or the one shown. A refresh has one budget of
// waiting; what it could not read within it is owed and asked in the turns after it, each with a
// budget of its own, the track's values first and then the genre list. A player that leaves a
// turn unanswered costs it a time-out, so notices are then held for as long: at the end of the
// hold the latest one is refreshed, or, when none came, what the unanswered turn did not read is
// asked again. After two unanswered turns in a row only a new notice is asked about.
//
// The refreshes after the player's launch and quit are turns too. Turns run one at a time, each
// from a scheduled task of its own, and the next is scheduled only once one has ended: the event
// loop runs it in a later pass, after the events and timers that came meanwhile, so the main
// thread never waits two turns back to back. A turn due at once has, in order: a launch's or
// quit's refresh, the latest notice, the owed values.
//
// The liveness probe goes with it. The controller is told what happened through the members
// below and keeps the order of its own steps. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "Source/PlayerStatus.h"
#include "platform/Foundation/NotificationCenter.h"

class ControllerEnvironment;
class PlayerAccess;
class PlaylistMenus;

class PlayerMonitor {
public:
    PlayerMonitor(const PlayerMonitor&) = delete;
    PlayerMonitor& operator=(const PlayerMonitor&) = delete;

    // After a turn the player left unanswered, the main thread does not wait on it again for this
    // long, a request's time-out.
    static constexpr int64_t kUnansweredHoldMs = 2000;

    // None is owned; all must outlive the monitor.
    PlayerMonitor(ControllerEnvironment& environment, PlayerAccess& player, PlayerStatus& model,
                  PlaylistMenus& playlists);
    // Nothing it scheduled runs afterwards.
    ~PlayerMonitor();

    // A notice names another track than the one shown: before the model reads it.
    std::function<void()> leavingTrack;
    // The model took the notice's new track, its tempo read or owed; `notify`: it plays and its
    // tempo is known, so its no-tempo notice is due.
    std::function<void(bool notify)> newTrack;
    // The model read again what it shows of the same track.
    std::function<void()> sameTrack;
    // The tempo the track's first refresh could not read came; `notify`: the track's no-tempo
    // notice waited for it.
    std::function<void(bool notify)> tempoReadLate;

    // The player's notice: kept as the latest one, refreshed at the end of this main-loop turn
    // or at the end of a hold. Here and at the player's launch and quit, the player's playlists
    // the menus kept are forgotten: they may have changed.
    void noticeArrived(const NSNotification& notification);
    // A full refresh of the model at Beatwick's launch, at once, as one turn: what it could not
    // read is asked in the turns after, and a tempo it could not read is handled once read.
    void refreshFully(const std::function<void()>& refresh);
    // The player started or quit: `refresh` reads it anew, as refreshFully does, as the next turn
    // (at the end of this main-loop turn, or of a hold); a launch or quit after it takes its place
    // before it runs. At a quit nothing of the player's track is awaited any more: its notice
    // and owed values are dropped.
    void playerLaunched(std::function<void()> refresh);
    void playerQuit(std::function<void()> refresh);
    // The model or the genre list owes values: asked at the end of this main-loop turn.
    void valuesOwed();
    // The liveness probe: the running player answers within `ticks` (1/60 s). Within a refresh
    // or command it is one of its requests: a player that has left one unanswered is not waited
    // on again, and it is cut short (no, at once) where what is left of the waiting would not
    // cover the slowest reply so far.
    bool playerResponds(UInt32 ticks);
    // Nothing more is asked: notices, holds and owed turns are dropped.
    void stop();

    bool holding() const { return fHoldTask != 0; }
    bool noticePending() const { return fHeldNotice && fTurnTask != 0; }
    // The model shows the track the player last told of, as far as Beatwick knows: no notice
    // waits or is held, no launch or quit is still to be read, and the track was read.
    bool showsPlayersTrack() const;

private:
    // A turn is due: scheduled unless one is, or a hold is in force.
    void turnDue();
    bool anythingDue() const;
    // One turn, for what is due first.
    void takeTurn();
    void refreshForLatestNotice();
    void refresh(const PlayerNotice& notice);
    // Counts the turn; one the player left unanswered starts a hold: false.
    bool turnAnswered(bool answered);
    void endHold();
    bool stillOwed() const;
    void readOwedValues();
    void takeLateTempo();

    ControllerEnvironment& fEnvironment;
    PlayerAccess& fPlayer;
    PlayerStatus& fModel;
    PlaylistMenus& fPlaylists;

    // The latest notice not yet refreshed, or the one whose refresh went unanswered, kept for the
    // hold's end.
    std::optional<PlayerNotice> fHeldNotice;
    bool fHeldNoticeUnanswered{false};
    int fUnansweredTurns{0};
    // The refresh of the player's launch or quit still to run.
    std::function<void()> fPlayerRefresh;
    // The next turn, the hold (0 when there is none).
    uint64_t fTurnTask{0};
    uint64_t fHoldTask{0};
    // The refresh that loaded the track could not read its tempo yet: it is handled once read,
    // and a new playing track's no-tempo notice waits for it.
    bool fTempoOwed{false};
    bool fNoTempoNoticeOwed{false};
};
