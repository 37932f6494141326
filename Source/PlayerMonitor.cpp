/*
 * Runs player work as turns on the scheduler. Notices, launches, quits and owed values only record
 * what is due and call turnDue, which keeps at most one turn or hold pending. Each turn does one
 * job in priority order: a pending full refresh, then the latest notice, then values still owed. A
 * turn whose batch goes unanswered starts a hold of kUnansweredHoldMs instead, and the hold's end
 * takes the next turn. After two unanswered turns in a row, the hold's end can drop the held
 * notice and the model's owed values.
 */
#include "Source/PlayerMonitor.h"

#include <utility>

#include "Source/ControllerEnvironment.h"
#include "Source/PlayerAccess.h"
#include "Source/PlayerBridge/PlayerLocator.h"
#include "Source/PlaylistMenus.h"
#include "Source/WorkspaceAdditions.h"
#include "platform/AppleEvents/AEDataModel.h"
#include "platform/Foundation/Scheduler.h"

namespace {

// The bit of the tempo in a PlayerStatus::PlayerValues set.
constexpr auto kTempo = static_cast<size_t>(PlayerStatus::PlayerValue::BPM);

}  // namespace

PlayerMonitor::PlayerMonitor(ControllerEnvironment& environment, PlayerAccess& player, PlayerStatus& model,
                             PlaylistMenus& playlists)
    : fEnvironment(environment), fPlayer(player), fModel(model), fPlaylists(playlists) {}

PlayerMonitor::~PlayerMonitor() {
    stop();
}

void PlayerMonitor::stop() {
    // Both tasks are cancelled and zeroed, so no scheduled callback reaches this object after
    // destruction.
    for (uint64_t* task : {&fTurnTask, &fHoldTask}) {
        if (*task != 0) Scheduler::current().cancel(*task);
        *task = 0;
    }
    fHeldNotice.reset();
    fPlayerRefresh = nullptr;
}

void PlayerMonitor::noticeArrived(const NSNotification& notification) {
    fPlaylists.forgetPlayerPlaylists();
    // Replaces any notice still held, so only the newest notice is refreshed.
    fHeldNotice = PlayerNotice::fromUserInfo(notification.userInfo);
    fHeldNoticeUnanswered = false;
    turnDue();
}

void PlayerMonitor::playerLaunched(std::function<void()> refresh) {
    fPlaylists.forgetPlayerPlaylists();
    fPlayerRefresh = std::move(refresh);
    turnDue();
}

void PlayerMonitor::playerQuit(std::function<void()> refresh) {
    fPlaylists.forgetPlayerPlaylists();
    fHeldNotice.reset();
    fModel.forgetOwedValues();
    fTempoOwed = fNoTempoNoticeOwed = false;
    fPlayerRefresh = std::move(refresh);
    turnDue();
}

void PlayerMonitor::valuesOwed() {
    turnDue();
}

void PlayerMonitor::turnDue() {
    // A pending turn already covers new work; during a hold nothing is scheduled, and the hold's
    // end takes the turn.
    if (fTurnTask != 0 || fHoldTask != 0) return;
    fTurnTask = Scheduler::current().scheduleAfter(0, [this] {
        // Cleared before takeTurn, so that the turn's own turnDue can schedule the next one.
        fTurnTask = 0;
        takeTurn();
    });
}

bool PlayerMonitor::anythingDue() const {
    return fPlayerRefresh || fHeldNotice || stillOwed();
}

void PlayerMonitor::takeTurn() {
    // std::exchange clears the member before the call, so a refresh handed in during it is kept
    // for a later turn.
    if (fPlayerRefresh)
        refreshFully(std::exchange(fPlayerRefresh, nullptr));
    else if (fHeldNotice)
        refreshForLatestNotice();
    else
        readOwedValues();
    // Scheduled from within this turn, the next runs in a later pass of the event loop.
    if (anythingDue()) turnDue();
}

bool PlayerMonitor::showsPlayersTrack() const {
    return !fHeldNotice && !fPlayerRefresh && !fModel.owesTrack();
}

void PlayerMonitor::refreshForLatestNotice() {
    // Taken out first, so a notice arriving during the refresh shows up in fHeldNotice below and
    // wins over this one.
    auto latest = std::exchange(fHeldNotice, std::nullopt);
    if (!latest) return;
    if (turnAnswered(fPlayer.refreshAnswered([&] { refresh(*latest); }))) return;
    // Kept for the hold's end, unless a newer one came meanwhile.
    if (!fHeldNotice) {
        fHeldNotice = std::move(latest);
        fHeldNoticeUnanswered = true;
    }
}

// A notice of a new track, or of the one shown: its rating, BPM, duration and volume are read
// again either way.
void PlayerMonitor::refresh(const PlayerNotice& notice) {
    const SInt64 old = fModel.persistentID();
    // With no track known yet (ID 0), every notice counts as a new track.
    const bool isNew = notice.id != old || old == 0;
    if (isNew) leavingTrack();
    fModel.updateForNotification(notice);
    if (isNew) {
        fTempoOwed = fModel.owes(PlayerStatus::PlayerValue::BPM);
        const bool playing = notice.state == kPlayStatePlaying;
        // A playing track whose tempo went unread still owes the no-tempo notice; takeLateTempo
        // settles it once the tempo arrives.
        fNoTempoNoticeOwed = playing && fTempoOwed;
        newTrack(playing && !fTempoOwed);
        return;
    }
    // The notice of a track whose first refresh went unanswered may bring its tempo.
    if (!fModel.owes(PlayerStatus::PlayerValue::BPM)) takeLateTempo();
    sameTrack();
}

void PlayerMonitor::refreshFully(const std::function<void()>& refresh) {
    fPlaylists.forgetPlayerPlaylists();
    turnAnswered(fPlayer.refreshAnswered([&] {
        refresh();
        fTempoOwed = fModel.owes(PlayerStatus::PlayerValue::BPM);
        fNoTempoNoticeOwed = false;
    }));
}

bool PlayerMonitor::turnAnswered(bool answered) {
    if (answered) {
        fUnansweredTurns = 0;
        return true;
    }
    ++fUnansweredTurns;
    // The hold's end takes the next turn.
    if (fTurnTask != 0) Scheduler::current().cancel(fTurnTask);
    fTurnTask = 0;
    // While fHoldTask is set, turnDue schedules nothing, so all due work waits for endHold.
    fHoldTask = Scheduler::current().scheduleAfter(kUnansweredHoldMs, [this] {
        fHoldTask = 0;
        endHold();
    });
    return false;
}

void PlayerMonitor::endHold() {
    // Gives up only when no full refresh is pending, at least two turns in a row went unanswered,
    // and any held notice itself went unanswered. A newer notice that came during the hold still
    // gets its turn.
    if (!fPlayerRefresh && fUnansweredTurns >= 2 && (!fHeldNotice || fHeldNoticeUnanswered)) {
        fHeldNotice.reset();
        fModel.forgetOwedValues();
        return;
    }
    takeTurn();
}

bool PlayerMonitor::stillOwed() const {
    return fModel.owedValues().any() || fPlaylists.genreListOwed();
}

// The track's values first, then the genre list, in the budget the turn has left.
void PlayerMonitor::readOwedValues() {
    if (!stillOwed()) return;
    PlayerStatus::PlayerValues read;
    turnAnswered(fPlayer.refreshAnswered([&] {
        // Records whether no track value was owed when the turn began.
        const bool genresFirst = fModel.owedValues().none();
        read = fModel.readOwedValues();
        // The genre list is read only once every track value has been read.
        if (fModel.owedValues().none()) fPlaylists.readOwedGenreList(genresFirst);
    }));
    if (read.test(kTempo)) takeLateTempo();
    sameTrack();
}

void PlayerMonitor::takeLateTempo() {
    // The exchange clears the flag, so the late tempo is taken at most once per track.
    if (!std::exchange(fTempoOwed, false)) return;
    tempoReadLate(std::exchange(fNoTempoNoticeOwed, false) && fModel.playState() == kPlayStatePlaying);
}

bool PlayerMonitor::playerResponds(UInt32 ticks) {
    auto player = WorkspaceAdditions::runningApplicationWithIdentifier(kPlayerBundleIdentifier);
    // With no running player, the answer is false without any send.
    if (!player) return false;
    // The probe's result becomes noErr or errAETimeout, so the call returns a status in the same
    // form as a request's.
    return fPlayer.sendAsRequest(static_cast<SInt32>(ticks), [&](SInt32 wait) {
        return fEnvironment.probePlayer(player->processIdentifier, static_cast<UInt32>(wait))
                   ? OSStatus{noErr}
                   : OSStatus{errAETimeout};
    }) == noErr;
}
