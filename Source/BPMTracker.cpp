/*
 * Turns a stream of tap times into a running tempo and an accuracy score. tap() pushes each
 * recorded tap onto the head of a singly linked list, newest first, and analyze() recomputes the
 * run's average from the oldest and newest taps. It raises accuracy while the tempo holds steady,
 * and it starts the run over when the spread of recent tap tempos says the pace changed.
 * mTotalTaps and mDisplayBPM are atomics so other threads can read displayBPM; every other field
 * is main-thread state. Each reset stops the metronome and has the host redraw its tempo and
 * buttons.
 */
#include "Source/BPMTracker.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Source/BPMTrackerHost.h"
#include "Source/MetronomeControl.h"

namespace {

// Ceiling for doubleBPM, plusBPM and every analysed tempo: doubling 600 gives 1000, not 1200.
constexpr int32_t kMaxBPM = 1000;
// A gap longer than this many milliseconds since the newest recorded tap ends the run, and that
// tap becomes the first click of a new one.
constexpr uint64_t kMaxTapGapMs = 6000;
// spread measures only this many of the newest positive values, so an old wobble stops counting
// after four more taps.
constexpr int kSpreadTaps = 4;

}  // namespace

BPMTracker::BPMTracker(BPMTrackerHost& controller, std::unique_ptr<MetronomeControl> metronome)
    : mController(controller), mMetronome(std::move(metronome)) {}

// The list is unlinked node by node here rather than left to mTapHead's destructor.
BPMTracker::~BPMTracker() {
    freeTaps();
}

void BPMTracker::freeTaps() {
    // Unlinked one by one: a long run would otherwise be destroyed recursively.
    while (mTapHead) mTapHead = std::move(mTapHead->next);
    // mTapStart pointed into the list just freed; clearing it is what makes analyze treat the next
    // recorded tap as a run's first.
    mTapStart = nullptr;
}

// Back to the state before any tap, with no tempo and no accuracy; the host is told the track is
// not assigned and redraws its buttons and tempo.
void BPMTracker::reset() {
    freeTaps();
    mTotalTaps = 0;
    mBPM = 0;
    mLastBPM = 0;
    mDisplayBPM = 0;
    mLastDisplayBPM = 0;
    mLastBPMSD = 0;
    mAccuracy = 0;
    mSuppressDisplayCount = 0;
    mAutoLoaded = false;
    mSeenFirstClick = false;
    stopMetronome();
    mController.setCurrentTrackAssigned(false);
    mController.updateBPMButtons();
    mController.updateBPM();
}

// A positive tempo counts as four taps, so displayBPM shows it at once, and mAutoLoaded makes the
// user's first tap throw it away. For 0 or less, only the two tempo fields change; accuracy, tap
// count and the flag stay as they were.
void BPMTracker::trackLoaded(int bpm, int accuracy) {
    mBPM = bpm;
    mDisplayBPM = bpm;
    if (bpm > 0) {
        mAccuracy = accuracy;
        mTotalTaps = 4;
        mAutoLoaded = true;
    }
}

int BPMTracker::displayBPM() const {
    // Fewer than four taps (a loaded track lends four) show 0, so a tempo from only one or two
    // intervals never reaches the screen.
    return mTotalTaps.load(std::memory_order_relaxed) < 4 ? 0 : mDisplayBPM.load(std::memory_order_relaxed);
}

void BPMTracker::halveBPM() {
    // Integer halving: 125 becomes 62.
    if (mBPM > 0) mBPM /= 2;
    if (mDisplayBPM > 0) mDisplayBPM = mDisplayBPM / 2;
}

void BPMTracker::doubleBPM() {
    // Widened to 64 bits before doubling, so a large value cannot overflow before min clamps it;
    // 700 becomes 1000.
    mBPM = static_cast<int32_t>(std::min<int64_t>(int64_t{mBPM} * 2, kMaxBPM));
    mDisplayBPM = static_cast<int32_t>(std::min<int64_t>(int64_t{mDisplayBPM} * 2, kMaxBPM));
}

void BPMTracker::plusBPM() {
    // Clamping before adding keeps the result at most kMaxBPM: 1000 stays 1000, 120 becomes 121.
    mBPM = std::min(mBPM, kMaxBPM - 1) + 1;
    mDisplayBPM = std::min(mDisplayBPM.load(), kMaxBPM - 1) + 1;
    if (mMetronome) mMetronome->resetMetronome();
}

void BPMTracker::minusBPM() {
    mBPM -= 1;
    mDisplayBPM = mDisplayBPM - 1;
    if (mMetronome) {
        mMetronome->resetMetronome();
        // The metronome cannot beat at a tempo below 1.
        if (displayBPM() < 1 && mMetronome->isPlaying()) mMetronome->stopMetronome();
    }
}

uint64_t BPMTracker::msSinceLastTap(uint64_t time) const {
    return mTapHead ? time - mTapHead->time : 0;
}

void BPMTracker::tap(uint64_t time) {
    // Each tap silences the metronome; analyze schedules it again once a tempo is known.
    stopMetronome();
    if (!mSeenFirstClick) {
        // A tempo lent by a loaded track is dropped at the user's first tap, so the taps start
        // from nothing.
        if (mAutoLoaded) reset();
        mSeenFirstClick = true;
        // The first click of a run records no time: the next tap becomes the run's first recorded
        // tap.
        mController.setBeatNum(1);
        return;
    }
    // A clock that went backwards wraps to a huge gap and counts as a pause.
    if (msSinceLastTap(time) > kMaxTapGapMs) {
        // reset clears mSeenFirstClick, so it is set again here: this late tap is itself the new
        // run's first click.
        reset();
        mSeenFirstClick = true;
        mAccuracy = 1;
        mController.setBeatNum(1);
        return;
    }
    // With nothrow, an allocation failure drops this tap instead of throwing.
    std::unique_ptr<TapTime> tap(new (std::nothrow) TapTime);
    if (!tap) return;
    tap->time = time;
    if (mTapHead) {
        // Two taps in one millisecond would make a zero interval: the second is dropped.
        if (mTapHead->time == time) return;
        // A previous tap stamped 0 gives no instant tempo. Integer division: a 480 ms gap gives
        // 60000 / 480 = 125.
        if (mTapHead->time != 0) tap->instBPM = static_cast<int32_t>(60000 / (time - mTapHead->time));
    }
    // The new tap goes on the front, so mTapHead is always the newest and mTapStart, set once, the
    // oldest.
    tap->next = std::move(mTapHead);
    mTapHead = std::move(tap);
    analyze();
}

void BPMTracker::analyze() {
    // n counts the taps recorded in this run, including this one.
    const int32_t n = ++mTotalTaps;
    TapTime& head = *mTapHead;
    // First recorded tap: it only marks where the run's span begins.
    if (!mTapStart) {
        mTapStart = &head;
        mAccuracy = 1;
        return;
    }
    // Second recorded tap: the one interval stands in as the tempo; displayBPM still shows 0.
    if (mBPM == 0) {
        mBPM = head.instBPM;
        head.runBPM = head.instBPM;
        mController.updateBPM();
        return;
    }

    mLastBPM = mBPM;
    // n taps span n - 1 intervals. Example: 5 taps over 2000 ms give 4 * 60000 / 2000 = 120.
    const uint64_t intervals = static_cast<uint64_t>(int64_t{n} * 60000 - 60000);
    mBPM = static_cast<int32_t>(intervals / (head.time - mTapStart->time));
    head.runBPM = mBPM;
    // Both spreads are stored on the head; sdLast of the previous tap is what shouldStartOver
    // compares against.
    head.sdLast = sdLast();
    head.sdAvg = sdAvg();
    if (startOver()) return;
    // Saved only after the restart check, so the check compared the new spread with the previous
    // tap's.
    mLastBPMSD = head.sdLast;

    int32_t accuracy = mAccuracy;
    // The same average adds 20 and a one-BPM step adds 10. Capped at 90 until done(). Example from
    // 1: three unchanged averages give 21, 41, 61.
    if (mLastBPM == mBPM) {
        accuracy += 20;
    } else if (mLastBPM - mBPM == 1 || mBPM - mLastBPM == 1) {
        accuracy += 10;
    }
    accuracy = std::min(accuracy, 90);
    // From the seventh recorded tap the tempo counts as settled, whatever the steps.
    if (done()) accuracy = kSettledAccuracy;

    mBPM = std::min(mBPM, kMaxBPM);
    mDisplayBPM = mBPM;
    if (mDisplayBPM > 0) {
        // 60 / bpm seconds per beat, doubled: at 120 BPM the metronome is due 1.0 s after this
        // tap. The guard keeps the division off zero.
        if (mMetronome) mMetronome->scheduleMetronomeStart(60.0 / mDisplayBPM * 2);
    }

    // Of successive one-BPM changes the first is held back and the next shown.
    if (mDisplayBPM == mLastBPM + 1 || mDisplayBPM == mLastBPM - 1) {
        // Example: averages 120, 121, 122 show 120 (held back, count 1), then 122, with the count
        // cleared.
        if (mSuppressDisplayCount <= 0) {
            mDisplayBPM = mLastBPM;
            mSuppressDisplayCount = 1;
            // A settled tempo stays settled while its one-BPM step is held back.
            if (mAccuracy == kSettledAccuracy && accuracy < kSettledAccuracy) accuracy = kSettledAccuracy;
        } else {
            mSuppressDisplayCount = 0;
        }
    }

    const int32_t oldAccuracy = mAccuracy;
    mAccuracy = accuracy;
    mController.updateBPM();
    // Buttons redraw only when the tempo first appears or crosses the settled line, not on every
    // tap.
    const bool appeared = displayBPM() > 0 && mLastDisplayBPM == 0;
    const bool settledChanged = (oldAccuracy >= kSettledAccuracy) != (accuracy >= kSettledAccuracy);
    if (appeared || settledChanged) mController.updateBPMButtons();
    mLastDisplayBPM = displayBPM();
}

// Above 200 BPM only a spread of 30 restarts; otherwise 20 does. At 109 or below, 10 also restarts
// if it grew by 5. Example at 100 BPM: spread 12 after 6 restarts, after 8 it does not.
bool BPMTracker::shouldStartOver(int bpm, int sdLast, int lastBPMSD) {
    if (bpm > 200) return sdLast >= 30;
    if (sdLast >= 20) return true;
    return sdLast >= 10 && bpm <= 109 && int64_t{sdLast} >= int64_t{lastBPMSD} + 5;
}

bool BPMTracker::startOver() {
    if (!shouldStartOver(mBPM, mTapHead->sdLast, mLastBPMSD)) return false;
    reset();
    // reset freed the list, including the tap just added; as after a long gap, the next tap begins
    // the recorded run.
    mAccuracy = 1;
    mSeenFirstClick = true;
    mController.setBeatNum(1);
    return true;
}

// Negative values add nothing, and zeros add nothing and are not counted. Example: 120, 0, 124
// give 244 / 2 = 122.
int BPMTracker::positiveMean(const TapTime* head, int32_t TapTime::*field) {
    int64_t sum = 0;
    int64_t count = 0;
    for (const TapTime* t = head; t; t = t->next.get()) {
        const int32_t value = t->*field;
        if (value >= 0) sum += value;
        if (value > 0) ++count;
    }
    return count == 0 ? 0 : static_cast<int>(sum / count);
}

int BPMTracker::spread(const TapTime* head, int32_t TapTime::*field) {
    // The mean covers the whole run, but only the newest four positive values are measured against
    // it.
    const int64_t mean = positiveMean(head, field);
    // 64 bits: a 1 ms gap gives a tap tempo of 60000, whose square overflows 32 bits.
    int64_t sum = 0;
    int k = 0;
    for (const TapTime* t = head; t && k < kSpreadTaps; t = t->next.get()) {
        const int32_t value = t->*field;
        if (value <= 0) continue;
        sum += (mean - value) * (mean - value);
        ++k;
    }
    // Also covers k == 0, when no value was positive, so nothing is divided by zero.
    if (sum == 0) return 0;
    // The mean square is truncated before the root. Example: 118 and 122 around 120 give (4 + 4) /
    // 2 = 4, so 2.
    return static_cast<int>(static_cast<float>(std::sqrt(static_cast<double>(sum / k))));
}

void BPMTracker::startStopMetronome() {
    if (!mMetronome) return;
    if (mMetronome->isPlaying()) {
        mMetronome->stopMetronome();
    } else {
        mMetronome->startMetronome(nullptr);
    }
}

void BPMTracker::stopMetronome() {
    if (mMetronome) mMetronome->stopMetronome();
}

bool BPMTracker::metronomeIsPlaying() const {
    return mMetronome && mMetronome->isPlaying();
}
