/*
 * Tests TRateTracker, TSpeedTracker and TRemainingTracker using time supplied by the test.
 * FakeTimeOfDay, installed through SetTimeOfDaySource, returns gNowMs plus, when gScheduler is
 * set, the scheduler's time elapsed since gSchedulerStart. Tests therefore either jump the time
 * with At or let scheduled events move it forward. SetUp fixes a start time for every test, and
 * TearDown clears both the scheduler pointer and the source, so no later test reads a scheduler
 * that has been destroyed. The tick-based trackers use a ManualTickSource instead. The schedule
 * test points XDG_CONFIG_HOME at a per-process temporary directory and removes it at the end.
 */
#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/UDates.h"
#include "network/TRateTracker.h"
#include "network/TRemainingTracker.h"
#include "network/TSpeedTracker.h"
#include "platform/Carbon/DateEpochs.h"
#include "platform/Carbon/TickClock.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/UserDefaults.h"
#include "platform/Foundation/VirtualScheduler.h"

namespace {

// Milliseconds since 1970 of the injected time of day.
UInt64 gNowMs = 0;
// When set, the time of day follows this scheduler's clock from gNowMs on.
const VirtualScheduler* gScheduler = nullptr;
// The scheduler's reading at the moment gNowMs took effect. It must be reset whenever gNowMs is
// moved while a scheduler is set.
int64_t gSchedulerStart = 0;

timeval FakeTimeOfDay() {
    // The scheduler counts milliseconds here. With gNowMs at 8:30 and 1'800'000 elapsed since
    // gSchedulerStart, the result is 9:00.
    UInt64 ms = gNowMs + (gScheduler ? static_cast<UInt64>(gScheduler->now() - gSchedulerStart) : 0);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    // 1'700'000'000'123 ms gives tv_sec 1'700'000'000 and tv_usec 123000.
    tv.tv_usec = static_cast<suseconds_t>(ms % 1000 * 1000);
    return tv;
}

class RateTrackerTest : public testing::Test {
protected:
    void SetUp() override {
        gNowMs = 1'700'000'000'000;
        SetTimeOfDaySource(FakeTimeOfDay);
    }
    void TearDown() override {
        gScheduler = nullptr;
        SetTimeOfDaySource(nullptr);
    }
    void At(UInt64 ms) { gNowMs = ms; }
    // A sample of `bytes` recorded `ago` milliseconds before `now`.
    void Sample(TRateTracker& tracker, UInt64 now, UInt64 ago, UInt32 bytes) {
        // Samples are passed oldest first, so the ages must fall for the time to move forward.
        At(now - ago);
        tracker.Transferred(bytes);
    }
};

}  // namespace

TEST_F(RateTrackerTest, SmallTransfersAddUpToOneSample) {
    TRateTracker tracker;
    // Nine 10-byte transfers record no sample; the tenth records the 100 bytes as one. Over 1000
    // ms that is 100/1024 KB/s.
    for (int i = 0; i < 9; ++i) tracker.Transferred(10);
    EXPECT_EQ(tracker.GetSampleCount(), 0u);
    EXPECT_EQ(tracker.GetCurrentRate(1000), 0.0f);
    tracker.Transferred(10);
    EXPECT_EQ(tracker.GetSampleCount(), 1u);
    EXPECT_FLOAT_EQ(tracker.GetCurrentRate(1000), 100.0f / 1024.0f);
}

TEST_F(RateTrackerTest, RatesOverTheirWindows) {
    struct Case {
        const char* name;
        std::vector<std::pair<UInt64, UInt32>> samples;  // age in ms, bytes; oldest first
        UInt32 window;
        float rate;
    };
    // 2048 bytes over 1000 ms is 2 KB/s. In the second case the 3000 ms window shrinks to the
    // oldest age, 800 ms, and 2 KB over 0.8 s gives 2.5. In the third case only the 1024-byte
    // sample lies inside 1000 ms, giving 1.0.
    const Case cases[] = {
        {"young only sample: window stays 1000", {{200, 2048}}, 1000, 2.0f},
        {"all inside: window shrinks to the oldest age", {{800, 1024}, {100, 1024}}, 3000, 2.5f},
        {"older sample outside the window", {{1500, 4096}, {100, 1024}}, 1000, 1.0f},
        {"3 s after the last transfer", {{3000, 4096}}, 3000, 0.0f},
        {"zero window", {{100, 4096}}, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRateTracker tracker;
        const UInt64 now = 1'700'000'010'000;
        for (auto [ago, bytes] : c.samples) Sample(tracker, now, ago, bytes);
        At(now);
        EXPECT_FLOAT_EQ(tracker.GetCurrentRate(c.window), c.rate);
    }
    TRateTracker none;
    EXPECT_EQ(none.GetRateAverage(), 0.0f);
}

TEST_F(RateTrackerTest, OldSamplesGoWhenTheNextIsRecorded) {
    TRateTracker tracker;
    const UInt64 start = gNowMs;
    tracker.Transferred(500);
    At(start + 1000);
    tracker.Transferred(500);
    At(start + 3500);
    // At 3500 ms the first sample, 3500 ms old, is dropped when the next one is recorded, while
    // the second, 2500 ms old, stays. At 10000 ms only the new sample is left.
    EXPECT_EQ(tracker.GetSampleCount(), 2u) << "nothing is freed before the next sample";
    tracker.Transferred(500);
    EXPECT_EQ(tracker.GetSampleCount(), 2u);
    At(start + 10000);
    tracker.Transferred(500);
    EXPECT_EQ(tracker.GetSampleCount(), 1u);

    TRateTracker capped;
    // All 2100 transfers happen at the same instant, so only the cap limits the count. Long
    // history raises it.
    for (int i = 0; i < 2100; ++i) capped.Transferred(100);
    EXPECT_EQ(capped.GetSampleCount(), TRateTracker::kSampleCap);
    capped.SetLongHistory(true);
    for (int i = 0; i < 6000; ++i) capped.Transferred(100);
    EXPECT_EQ(capped.GetSampleCount(), TRateTracker::kLongHistorySampleCap);
}

TEST_F(RateTrackerTest, LimitsAllowDataBelowTheRate) {
    // AllowData holds only while the rate is strictly below the limit in KB/s. 2048 bytes in the
    // 1000 ms window is 2 KB/s, refused at limits 0 and 2 and allowed at 3.
    TRateTracker tracker;
    EXPECT_TRUE(tracker.AllowData());
    tracker.SetLimit(0);
    EXPECT_TRUE(tracker.AllowData()) << "no sample yet";
    tracker.Transferred(2048);  // 2 KB/s over the 1000 ms window
    EXPECT_FALSE(tracker.AllowData());
    tracker.SetLimit(2);
    EXPECT_FALSE(tracker.AllowData()) << "at the limit is not below it";
    tracker.SetLimit(3);
    EXPECT_TRUE(tracker.AllowData());
    tracker.SetLimit(TRateTracker::kNoLimit);
    EXPECT_TRUE(tracker.AllowData());
}

TEST_F(RateTrackerTest, TheScheduleLimitsOnlyInsideItsPeriodAndSwitchesAtItsEdges) {
    // Hours of the day in the local zone, whatever the machine's zone is.
    auto localDate = [](int hour, int minute) {
        // tm_isdst -1 lets mktime decide daylight saving for the date, so the hours stay local.
        tm day{};
        day.tm_year = 2026 - 1900;
        day.tm_mon = 0;
        day.tm_mday = 5;
        day.tm_hour = hour;
        day.tm_min = minute;
        day.tm_isdst = -1;
        return static_cast<UInt64>(mktime(&day));
    };
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("netbase-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    VirtualScheduler scheduler;
    ScopedScheduler installed(scheduler);
    // Set only after the scheduler is installed, so FakeTimeOfDay from here on adds the
    // scheduler's elapsed time to gNowMs.
    gScheduler = &scheduler;
    gSchedulerStart = scheduler.now();
    At(localDate(8, 30) * 1000);
    int menuUpdates = 0;
    auto token = NSNotificationCenter::defaultCenter().addObserver(
        nullptr, "UpdateBandwidthMenu", nullptr, [&](const NSNotification&) { ++menuUpdates; });

    // InitSchedule takes seconds since 2001, so the 1970-based seconds are shifted by
    // kSecondsFrom1970To2001.
    const UInt32 begin = static_cast<UInt32>(localDate(9, 0) - kSecondsFrom1970To2001);
    const UInt32 end = static_cast<UInt32>(localDate(17, 0) - kSecondsFrom1970To2001);
    TRateTracker tracker;
    tracker.SetLimit(0);
    tracker.Transferred(2048);
    TRateTracker::InitSchedule(true, begin, end);
    EXPECT_FALSE(TRateTracker::IsLimitNow());
    EXPECT_TRUE(tracker.AllowData()) << "before the period";

    NSUserDefaults::standardUserDefaults().setBool(true, "BWOverridden");
    // Thirty minutes after 8:30 reaches the period's start. The boundary posts one
    // "UpdateBandwidthMenu" and clears the override flag.
    scheduler.advance(30 * 60 * 1000);  // 9:00
    EXPECT_EQ(menuUpdates, 1);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("BWOverridden"))
        << "a boundary ends the override";
    EXPECT_TRUE(TRateTracker::IsLimitNow());
    tracker.Transferred(2048);
    EXPECT_FALSE(tracker.AllowData());

    scheduler.advance(8 * 3600 * 1000);  // 17:00
    EXPECT_EQ(menuUpdates, 2);
    EXPECT_FALSE(TRateTracker::IsLimitNow());

    // Across midnight: 22:00 to 6:00 holds at 23:00.
    At(localDate(23, 0) * 1000);
    // The time of day jumped, so the scheduler's current reading becomes the new base.
    gSchedulerStart = scheduler.now();
    TRateTracker::InitSchedule(true, static_cast<UInt32>(localDate(22, 0) - kSecondsFrom1970To2001),
                               static_cast<UInt32>(localDate(6, 0) - kSecondsFrom1970To2001));
    EXPECT_TRUE(TRateTracker::IsLimitNow());

    TRateTracker::InitSchedule(false, 0, 0);
    EXPECT_FALSE(TRateTracker::IsLimitNow());
    NSNotificationCenter::defaultCenter().removeObserver(token);
    std::filesystem::remove_all(home);
}

// The speed is computed from 60 ticks a second: 2000 bytes over 31 ticks gives 120000 / 31, which
// is 3870 bytes per second in integer arithmetic. 31 ticks is past half a second.
TEST(SpeedTrackerTest, BytesPerSecondOverItsSlots) {
    ManualTickSource ticks;
    ScopedTickSource installed(ticks);
    TSpeedTracker tracker;
    EXPECT_EQ(tracker.GetSpeed(), 0u);
    tracker.ReceivedBytes(1000);
    EXPECT_FALSE(tracker.NeedUpdate());
    ticks.advance(31);
    tracker.ReceivedBytes(1000);  // the slot is over half a second old: the next one begins
    EXPECT_EQ(tracker.GetSpeed(), 2000u * 60 / 31);
    ticks.advance(600);  // paused: not counted
    tracker.Pause();
    // Pause raises NeedUpdate, and UpdatedDisplay clears it.
    EXPECT_TRUE(tracker.NeedUpdate());
    tracker.UpdatedDisplay();
    EXPECT_FALSE(tracker.NeedUpdate());
}

TEST_F(RateTrackerTest, RemainingTimeAveragesRecentEstimates) {
    ManualTickSource ticks;
    ScopedTickSource installed(ticks);
    TRemainingTracker tracker;
    const UInt64 start = gNowMs;
    tracker.AddSample(100);
    At(start + 4000);
    tracker.AddSample(50);
    // 75 is the mean of 100 and 50. Only the newest estimate lies within 1000 ms, so GetRemaining
    // gives 50.
    EXPECT_EQ(tracker.GetSecondsRemaining(), 75u);
    EXPECT_EQ(tracker.GetRemaining(1000), 50u);
    At(start + 9000);
    EXPECT_EQ(tracker.GetRemaining(1000), 50u) << "none inside: the newest alone";
    EXPECT_EQ(tracker.GetString(), "1 min");

    tracker.AddSample(0);
    EXPECT_EQ(tracker.GetString(), "1 min") << "the text waits 90 ticks";
    ticks.advance(91);
    At(start + 20000);
    // 7300 seconds is 2 hours 1 minute 40 seconds, shown as "2 hr 1 min". The older estimates, 11
    // s and more old, do not pull it down.
    tracker.AddSample(7300);
    ticks.advance(91);
    EXPECT_EQ(tracker.GetString(), "2 hr 1 min");
}
