/*
 * Records transferred bytes as timestamped samples, newest first, in a list guarded by fMutex, and
 * turns them into rates in KB/s over a time window. Small transfers build up in an atomic pending
 * count until they reach kMinSampleBytes and become one sample. AllowData compares the current
 * rate with the tracker's limit. A process-wide schedule, shared by all trackers through static
 * members and a timer, decides whether the limit holds at the current local time of day. The timer
 * re-arms itself at each begin or end boundary.
 */
#include "network/TRateTracker.h"

#include <ctime>
#include <memory>
#include <new>

#include "core/SMutexLock.h"
#include "core/UDates.h"
#include "network/NetworkErrors.h"
#include "platform/Carbon/DateEpochs.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/Timer.h"
#include "platform/Foundation/UserDefaults.h"

std::atomic<bool> TRateTracker::sLimitScheduled{false};
std::atomic<bool> TRateTracker::sLimitNow{false};
// Dates in seconds since 2001. Only their local minute of day is used, so the day part plays no
// role.
UInt32 TRateTracker::sLimitBegin = 0;
UInt32 TRateTracker::sLimitEnd = 0;

namespace {

constexpr const char* kBWOverriddenKey = "BWOverridden";
constexpr const char* kUpdateBandwidthMenu = "UpdateBandwidthMenu";

// The pending timer keeps itself alive; this only lets it be found again.
std::weak_ptr<NSTimer>& ScheduleTimerRef() {
    static std::weak_ptr<NSTimer> timer;
    return timer;
}

// Seconds since local midnight of a date in seconds since 2001.
SInt32 LocalSecondOfDay(UInt32 date) {
    time_t unixTime = static_cast<time_t>(date) + kSecondsFrom1970To2001;
    tm local{};
    localtime_r(&unixTime, &local);
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// Truncating to whole minutes means the schedule compares begin, end and now at one-minute
// resolution.
SInt32 LocalMinuteOfDay(UInt32 date) {
    return LocalSecondOfDay(date) / 60;
}

}  // namespace

TRateTracker::~TRateTracker() {
    Reset();
}

void TRateTracker::Reset() {
    SMutexLock lock(fMutex);
    Reset_nomutex();
}

// Callers must already hold fMutex.
void TRateTracker::Reset_nomutex() {
    fSamples.clear();
    fSampleCount = 0;
    fPending = 0;
}

void TRateTracker::SetLimit(SInt16 limit) {
    SMutexLock lock(fMutex);
    fLimit = limit;
}

void TRateTracker::Transferred(UInt32 bytes) {
    // The pending bytes are taken atomically and put back if still short. For example, with a
    // threshold between 301 and 600, two calls of 300 bytes produce a single sample of 600.
    UInt32 total = bytes + fPending.exchange(0);
    if (total < kMinSampleBytes) {
        fPending += total;
        return;
    }
    SMutexLock lock(fMutex);
    UInt64 now = GetCurrentDate_ms();
    try {
        // New samples go to the front, which DropOldSamples and GetRate rely on. An allocation
        // failure surfaces as kMemFullErr.
        fSamples.push_front(Sample{now, total, false});
    } catch (const std::bad_alloc&) {
        throw kMemFullErr;
    }
    ++fSampleCount;
    DropOldSamples(now);
}

void TRateTracker::DropOldSamples(UInt64 now) {
    if (fSamples.empty()) return;
    // Clamped at 0 so the unsigned subtraction cannot wrap when now is smaller than the lifetime.
    UInt64 oldest = now > kSampleLifetime ? now - kSampleLifetime : 0;
    // The front is the newest sample, so if it has expired every sample has, and the whole list is
    // cleared.
    if (fSamples.front().time < oldest) {
        Reset_nomutex();
        return;
    }
    UInt32 cap = fLongHistory ? kLongHistorySampleCap : kSampleCap;
    UInt32 kept = 1;
    // Walks with a predecessor because a forward_list erases only after a position. kept starts at
    // 1 for the front sample. With a cap of 3 and five fresh samples, the last two are erased.
    for (auto previous = fSamples.begin(); std::next(previous) != fSamples.end();) {
        auto sample = std::next(previous);
        if (sample->time < oldest || kept >= cap) {
            fSamples.erase_after(previous);
            --fSampleCount;
        } else {
            ++kept;
            ++previous;
        }
    }
}

// Callers hold fMutex. The loop sums samples newer than now minus windowMs and stops at the first
// older one, which is correct only because the list is ordered newest first. Bytes are divided by
// 1024, so the result is KB per second.
float TRateTracker::GetRate(UInt32 windowMs) const {
    if (windowMs == 0 || fSamples.empty()) return 0;
    SInt64 now = static_cast<SInt64>(GetCurrentDate_ms());
    SInt64 since = now - windowMs;
    UInt64 sum = 0;
    bool allInside = true;
    SInt64 oldestTime = now;
    for (const Sample& sample : fSamples) {
        if (static_cast<SInt64>(sample.time) <= since) {
            allInside = false;
            break;
        }
        sum += sample.bytes;
        oldestTime = static_cast<SInt64>(sample.time);
    }
    double window = windowMs;
    // When no sample falls outside the window, the history is shorter than the window, so the
    // divisor becomes the age of the oldest sample, with a floor of 1000 ms once that age is 500
    // ms or less. For example, 2048 bytes whose oldest sample is 2000 ms old gives 2 KB ×
    // 1000/2000 = 1 KB/s.
    if (allInside) {
        SInt64 age = now - oldestTime;
        window = age <= 500 ? 1000.0 : static_cast<double>(age);
    }
    return static_cast<float>((static_cast<double>(sum) / 1024.0) * (1000.0 / window));
}

float TRateTracker::GetRateAverage() {
    SMutexLock lock(fMutex);
    return GetRate(kAverageWindow);
}

float TRateTracker::GetCurrentRate(UInt32 windowMs) {
    SMutexLock lock(fMutex);
    return GetRate(windowMs);
}

bool TRateTracker::AllowData() {
    // Data passes with no limit, while the schedule is on but outside its period, or before any
    // sample exists. Otherwise the rate over kCurrentWindow is compared with fLimit in GetRate's
    // KB/s.
    if (fLimit == kNoLimit) return true;
    if (sLimitScheduled && !sLimitNow) return true;
    SMutexLock lock(fMutex);
    if (fSamples.empty()) return true;
    return GetRate(kCurrentWindow) < fLimit;
}

void TRateTracker::Verify() {
    SMutexLock lock(fMutex);
    UInt32 walked = 0;
    for (auto it = fSamples.begin(); it != fSamples.end(); ++it) ++walked;
    (void)walked;
}

UInt32 TRateTracker::GetSampleCount() {
    SMutexLock lock(fMutex);
    return fSampleCount;
}

void TRateTracker::InitSchedule(bool scheduled, UInt32 begin, UInt32 end) {
    sLimitScheduled = scheduled;
    sLimitBegin = begin;
    sLimitEnd = end;
    // Stopping also recomputes sLimitNow from the new values, even when the schedule is now off.
    StopScheduleTimer();
    if (scheduled) StartScheduleTimer();
}

void TRateTracker::LimitScheduledNow() {
    // An override set in the user defaults lifts the limit until ScheduleTimer clears it at the
    // next boundary.
    if (!sLimitScheduled || NSUserDefaults::standardUserDefaults().boolForKey(kBWOverriddenKey)) {
        sLimitNow = false;
        return;
    }
    SInt32 now = LocalMinuteOfDay(GetCurrentDate());
    SInt32 begin = LocalMinuteOfDay(sLimitBegin);
    SInt32 end = LocalMinuteOfDay(sLimitEnd);
    // When end is before begin, the period crosses midnight. With begin 22:00 (1320) and end 06:00
    // (360), 23:00 (1380) is limited and 07:00 (420) is not. Equal begin and end never limit.
    if (end < begin) {
        sLimitNow = now >= begin || now < end;
    } else {
        sLimitNow = now >= begin && now < end;
    }
}

void TRateTracker::StartScheduleTimer() {
    SInt32 now = LocalSecondOfDay(GetCurrentDate());
    auto untilBoundary = [now](UInt32 date) {
        // A boundary at or before now waits until the next day. At 21:59:30 (79170 s), a begin of
        // 22:00 (79200 s) gives 30 seconds.
        SInt32 delta = LocalMinuteOfDay(date) * 60 - now;
        return delta <= 0 ? delta + static_cast<SInt32>(kSecondsPerDay) : delta;
    };
    SInt32 seconds = std::min(untilBoundary(sLimitBegin), untilBoundary(sLimitEnd));
    auto timer = NSTimer::scheduledTimerWithTimeInterval(seconds, [](NSTimer&) { ScheduleTimer(); });
    if (!timer) throw kMissingObjectErr;
    // Only a weak reference is stored, so StopScheduleTimer can find and invalidate the pending
    // timer.
    ScheduleTimerRef() = timer;
}

void TRateTracker::StopScheduleTimer() {
    if (auto timer = ScheduleTimerRef().lock()) timer->invalidate();
    ScheduleTimerRef().reset();
    LimitScheduledNow();
}

void TRateTracker::ScheduleTimer() {
    // Each boundary clears the override before the limit state is recomputed. The notification
    // lets the menu show the new state.
    NSUserDefaults::standardUserDefaults().setInteger(0, kBWOverriddenKey);
    // Restarting recomputes whether the limit holds from this boundary on.
    StopScheduleTimer();
    StartScheduleTimer();
    NSNotificationCenter::defaultCenter().postNotificationName(kUpdateBandwidthMenu);
}
