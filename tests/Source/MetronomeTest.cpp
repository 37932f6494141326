/*
 * Drives the metronome on a virtual clock with its real driver thread, while a recording host
 * supplies the tempo and bar and logs each click's time in microseconds and its beat number. The
 * host's `onClick` can advance the clock to make a click cost time. The fake services stand in for
 * settings, one-shot timers, notifications and work queued for the main thread, and tests run that
 * work by hand. The cases check beat numbering, how exactly clicks keep to the beat grid, tempo
 * changes, scheduled starts and teardown. The last case follows the clicks through sounds and a
 * file output into the written samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Source/Metronome.h"
#include "Source/UKSound.h"
#include "platform/AudioToolbox/FileOutput.h"
#include "platform/Carbon/FileReference.h"
#include "tests/Source/FakeApplicationServices.h"
#include "tests/Source/RecordingMetronomeHost.h"
#include "tests/platform/AudioToolbox/SoundFiles.h"

namespace {

// Clock times are in microseconds, so `n * kMs` is n milliseconds; `clicksFrom` divides by 1000 to
// get back to milliseconds.
constexpr SInt64 kMs = 1000;

// A metronome on virtual time with a recording host; its driver is the real thread.
struct Rig {
    // Declaration order matters: the clock, host and services are built before the metronome that
    // holds references to them, and are destroyed after it.
    VirtualClock clock;
    RecordingMetronomeHost host{clock};
    // Auto-start on, as the factory defaults have it.
    FakeApplicationServices services{{{"AutoStartMetronome", true}}};
    Metronome metronome{host, services, clock};

    // Clicks as (milliseconds from `start`, beat).
    std::vector<std::pair<double, long>> clicksFrom(SInt64 start) {
        std::vector<std::pair<double, long>> out;
        for (const auto& c : host.clicks())
            out.emplace_back(static_cast<double>(c.microseconds - start) / 1000.0, c.beat);
        return out;
    }
};

// At the host's tempo of 120 a beat is 60000 / 120 = 500 ms. A user start numbers the clicks 1, 2,
// 3, 4, 1 over a four-beat bar. A timed start's first click is beat 1 and the clicks after it run
// on from beat 3.
TEST(Metronome, UserAndTimedStartsNumberTheBeatsOfTheBar) {
    struct Case {
        const char* name;
        bool timed;
        std::vector<long> beats;
    };
    const Case cases[] = {{"user start", false, {1, 2, 3, 4, 1}}, {"timed start", true, {1, 3, 4, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const SInt64 start = rig.clock.now();
        if (c.timed) {
            // Makes one 1-second timer. `fireTimer()` then runs it without moving the clock, so
            // the first click still lands at 0 ms.
            rig.metronome.scheduleMetronomeStart(1.0);
            ASSERT_EQ(rig.services.timersMade, 1);
            EXPECT_EQ(rig.services.lastTimer->seconds, 1.0);
            ASSERT_TRUE(rig.services.fireTimer());
        } else {
            rig.metronome.startMetronome(nullptr);
        }
        EXPECT_TRUE(rig.metronome.isPlaying());
        // The extra 500 µs lets the driver make the click at exactly 2000 ms before the stop,
        // giving five clicks 500 ms apart.
        rig.clock.sleepUntil(start + 2000 * kMs + 500);
        rig.metronome.stopMetronome();
        EXPECT_FALSE(rig.metronome.isPlaying());
        const std::vector<std::pair<double, long>> expected = {
            {0, c.beats[0]}, {500, c.beats[1]}, {1000, c.beats[2]}, {1500, c.beats[3]}, {2000, c.beats[4]}};
        EXPECT_EQ(rig.clicksFrom(start), expected);
        EXPECT_EQ(rig.services.notifications.back(), "MetronomeStateChanged");
    }
}

// The tempo drops to 60 at 1250.5 ms. The next click comes at 1251 ms as beat 1 instead of waiting
// for 1500, and the clicks after it follow 1000 ms apart (2251, 3251) until the stop at 3300.
TEST(Metronome, TempoChangeMidBeatClicksAtOnceAsBeatOneOfANewGrid) {
    Rig rig;
    const SInt64 start = rig.clock.now();
    rig.metronome.startMetronome(nullptr);
    rig.clock.sleepUntil(start + 1250 * kMs + 500);
    rig.host.bpm = 60;
    rig.clock.sleepUntil(start + 3300 * kMs);
    rig.metronome.stopMetronome();
    const std::vector<std::pair<double, long>> expected = {{0, 1},    {500, 2},  {1000, 3},
                                                           {1251, 1}, {2251, 2}, {3251, 3}};
    EXPECT_EQ(rig.clicksFrom(start), expected);
}

// With the second click costing 700 ms, clicks can no longer keep to the old 500 ms grid. The test
// expects a new grid counted from when the late click finished.
TEST(Metronome, ClickCostingMoreThanABeatRebasesTheGrid) {
    Rig rig;
    int clickCount = 0;
    // Every click costs 1.3 ms; the second costs 700 ms, longer than a beat at 120.
    rig.host.onClick = [&](long) { rig.clock.sleepFor(clickCount++ == 1 ? 700 * kMs : 1300); };
    const SInt64 start = rig.clock.now();
    rig.metronome.startMetronome(nullptr);
    rig.clock.sleepUntil(start + 12000 * kMs);
    rig.metronome.stopMetronome();
    const auto clicks = rig.host.clicks();
    // Click index 21 (m = 20) must exist; 12 s at 500 ms a beat gives about 24 clicks.
    ASSERT_GE(clicks.size(), 23u);
    const SInt64 late = clicks[1].microseconds;
    // Integer division truncates to a whole millisecond. For example, a late click at 500,000 µs
    // ends at 1,200,000 µs, so beat m after it is expected at 1,200,000 + m × 500,000 µs.
    const SInt64 rebased = (late + 700 * kMs) / kMs * kMs;  // the pass after the late click
    for (size_t m = 1; m <= 20; ++m) {
        const double error =
            static_cast<double>(clicks[1 + m].microseconds - (rebased + SInt64(m) * 500 * kMs)) / kMs;
        EXPECT_NEAR(error, 0.5, 1.5) << "beat " << m << " after the late click";
    }
}

// A beat at 130 is 461.538… ms, which is not a whole number of milliseconds, so any rounding that
// built up over 100 beats would go past the −1 to +1.5 ms window.
TEST(Metronome, HundredBeatsAt130StayOnTheGrid) {
    Rig rig;
    rig.host.bpm = 130;
    rig.host.onClick = [&](long) { rig.clock.sleepFor(300); };
    const SInt64 start = rig.clock.now();
    rig.metronome.startMetronome(nullptr);
    // Stopping after 99.5 beats leaves exactly clicks 0 to 99 and stops halfway to the 101st.
    rig.clock.sleepUntil(start + static_cast<SInt64>(99.5 * 60000.0 / 130 * kMs));
    rig.metronome.stopMetronome();
    const auto clicks = rig.host.clicks();
    ASSERT_EQ(clicks.size(), 100u);
    for (size_t n = 0; n < clicks.size(); ++n) {
        const double ideal = static_cast<double>(start) / kMs + n * 60000.0 / 130;
        const double error = static_cast<double>(clicks[n].microseconds) / kMs - ideal;
        EXPECT_GT(error, -1.0) << "click " << n;
        EXPECT_LT(error, 1.5) << "click " << n;
    }
}

// A tempo of zero or below must refuse to start. After that, the same rig plays at 120 and the
// tempo is pulled down mid-play.
TEST(Metronome, TempoAtOrBelowZeroNeverClicks) {
    struct Case {
        const char* name;
        int bpm;
    };
    for (const Case& c : {Case{"zero", 0}, Case{"below zero", -3}}) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.host.bpm = c.bpm;
        rig.metronome.startMetronome(nullptr);
        EXPECT_FALSE(rig.metronome.isPlaying()) << "does not start";
        EXPECT_TRUE(rig.host.clicks().empty());

        // Playing at 120, then the tempo falls to it: the driver holds, and goes on as beat 1
        // of a new grid once the tempo is positive again.
        rig.host.bpm = 120;
        const SInt64 start = rig.clock.now();
        rig.metronome.startMetronome(nullptr);
        rig.clock.sleepUntil(start + 1250 * kMs + 500);
        // At 1250.5 ms the tempo goes non-positive. The clicks at 0, 500 and 1000 are the last
        // ones until the tempo returns at 3000.5 ms.
        rig.host.bpm = c.bpm;
        rig.clock.sleepUntil(start + 3000 * kMs + 500);
        EXPECT_TRUE(rig.metronome.isPlaying());
        rig.host.bpm = 90;
        rig.clock.sleepUntil(start + 3800 * kMs);
        rig.metronome.stopMetronome();
        // At 90 a beat is 666.7 ms, so the new grid clicks at 3001 ms as beat 1 and again at 3667
        // ms.
        const std::vector<std::pair<double, long>> expected = {
            {0, 1}, {500, 2}, {1000, 3}, {3001, 1}, {3667, 2}};
        EXPECT_EQ(rig.clicksFrom(start), expected);
    }
}

TEST(Metronome, PendulumSwingsOnlyWhilePlaying) {
    Rig rig;
    const SInt64 start = rig.clock.now();
    rig.metronome.startMetronome(nullptr);
    EXPECT_EQ(rig.host.swings, std::vector<double>{0.5}) << "the first swing comes with the start";
    rig.clock.sleepUntil(start + 1000 * kMs + 500);
    // Swings the driver asks for are queued as main-thread work. Running it at 1000.5 ms adds the
    // swings for the clicks at 500 and 1000 to the one made at start.
    rig.services.runMainThreadWork();
    EXPECT_EQ(rig.host.swings, (std::vector<double>{0.5, 0.5, 0.5}));
    rig.clock.sleepUntil(start + 2000 * kMs + 500);
    rig.metronome.stopMetronome();
    EXPECT_EQ(rig.host.animationStops, 1);
    rig.services.runMainThreadWork();  // swings asked for before the stop arrive after it
    EXPECT_EQ(rig.host.swings.size(), 3u);
}

TEST(Metronome, ScheduledStartFollowsAutoStart) {
    {
        SCOPED_TRACE("auto-start off");
        Rig rig;
        // Overrides the Rig's default of auto-start on.
        rig.services.bools["AutoStartMetronome"] = false;
        rig.metronome.scheduleMetronomeStart(1.0);
        EXPECT_EQ(rig.services.timersMade, 0);
        EXPECT_FALSE(rig.metronome.isPlaying());
        EXPECT_EQ(rig.services.notifications, std::vector<std::string>{"MetronomeStateChanged"})
            << "the stop is announced even though nothing played";
    }
    {
        SCOPED_TRACE("auto-start on");
        Rig rig;
        rig.metronome.scheduleMetronomeStart(1.0);
        // Rescheduling while a start is pending changes the existing timer's delay (`timersMade`
        // stays 1, `seconds` becomes 0.5).
        rig.metronome.scheduleMetronomeStart(0.5);
        EXPECT_EQ(rig.services.timersMade, 1) << "a pending start is moved, not doubled";
        EXPECT_EQ(rig.services.lastTimer->seconds, 0.5);
        rig.metronome.scheduleMetronomeStart(0);
        EXPECT_FALSE(*rig.services.lastTimerAlive) << "a delay of 0 cancels the pending start";
        EXPECT_FALSE(rig.services.fireTimer());
    }
    {
        SCOPED_TRACE("user start while a start is pending");
        Rig rig;
        // A user start that comes before the pending timer must cancel it, or the timer would
        // later restart the bar.
        rig.metronome.scheduleMetronomeStart(1.0);
        rig.metronome.startMetronome(nullptr);
        EXPECT_FALSE(rig.services.fireTimer()) << "the pending start no longer restarts the bar";
        rig.metronome.stopMetronome();
    }
}

TEST(Metronome, DestroyedMetronomeLeavesNothingThatCanReachIt) {
    VirtualClock clock;
    RecordingMetronomeHost host(clock);
    FakeApplicationServices services({{"AutoStartMetronome", true}});
    auto metronome = std::make_unique<Metronome>(host, services, clock);
    metronome->scheduleMetronomeStart(1.0);
    ASSERT_TRUE(services.lastTimerAlive && *services.lastTimerAlive);
    // Keeps a copy of the timer's alive flag so it can be read after the metronome that owns the
    // timer is destroyed.
    auto timer = services.lastTimerAlive;
    services.lastTimerAlive.reset();
    metronome->scheduleMetronomeStart(1.0);  // still the same pending timer
    services.lastTimerAlive = timer;
    // Run a while so that swing requests wait for the main thread.
    auto second = std::make_unique<Metronome>(host, services, clock);
    // A second metronome plays 1.2 s so that its swing requests queue up. Both metronomes are
    // destroyed before that queued work is run.
    second->startMetronome(nullptr);
    clock.sleepFor(1200 * kMs);
    metronome.reset();
    second.reset();
    EXPECT_FALSE(*timer) << "the timer went with the metronome";
    EXPECT_FALSE(services.fireTimer());
    const size_t swings = host.swings.size();
    services.runMainThreadWork();
    EXPECT_EQ(host.swings.size(), swings) << "requests for a destroyed metronome do nothing";
}

// The whole road with the real driver thread and the file output, on virtual time.
TEST(Metronome, FortyClicksAt120ComeOutOfTheFileOutputInOrderWithAccents) {
    VirtualClock clock;
    soundfiles::TempFolder folder;
    auto output = FileOutput::create(folder.file("metronome.wav"), clock);
    ASSERT_TRUE(output);
    const std::string sounds = std::string(BEATWICK_RESOURCE_DIR) + "/Sounds/";
    // Both sounds share one context writing to the file output, so their clicks end up in one
    // written file.
    UKSound::Context context{output, {}, {}};
    auto tap = std::make_unique<UKSound>(FileURLFromPath(sounds + "Click.aiff"), context);
    auto accent = std::make_unique<UKSound>(FileURLFromPath(sounds + "Woodblock.aiff"), context);
    EXPECT_TRUE(tap->isPlaying() && accent->isPlaying()) << "the warm-up plays at creation";

    RecordingMetronomeHost host(clock);
    FakeApplicationServices services;
    // A click that does not play is missing from the output read below.
    host.onClick = [&](long beat) { (void)(beat == host.bar ? accent : tap)->play(); };
    // Waits 300 ms so the warm-up sounds started at creation finish before the metronome plays.
    clock.sleepFor(300 * kMs);
    EXPECT_FALSE(tap->isPlaying() || accent->isPlaying());
    {
        Metronome metronome(host, services, clock);
        metronome.startMetronome(nullptr);
        // At 120 a click every 500 ms over 19,750 ms gives clicks at 0, 500, … 19,500 ms: 40
        // clicks.
        clock.sleepFor(19750 * kMs);
        metronome.stopMetronome();
    }
    // Another 300 ms lets the last click finish sounding before the sounds are destroyed and the
    // output is closed.
    clock.sleepFor(300 * kMs);
    tap.reset();
    accent.reset();
    output->close();

    const auto written = soundfiles::read(output->path());
    const auto tapFile = soundfiles::read(sounds + "Click.aiff");
    const auto accentFile = soundfiles::read(sounds + "Woodblock.aiff");
    ASSERT_GT(written.frames(), 0u);
    // Finds where a source file's sound begins, skipping its leading silence by reading the first
    // channel.
    auto firstNonZero = [](const soundfiles::Sound& s) {
        size_t i = 0;
        while (i < s.frames() && s.samples[i * s.channels] == 0.0f) ++i;
        return i;
    };
    // Compares 64 frames of the written file's first channel (stride 2) against the source file's
    // first sounding samples. The test is exact equality, so over those frames the click must come
    // out at its original sample values.
    auto matches = [&](size_t at, const soundfiles::Sound& file) {
        const size_t from = firstNonZero(file);
        for (size_t i = 0; i < 64; ++i)
            if (at + i >= written.frames() || written.samples[(at + i) * 2] != file.samples[from + i])
                return false;
        return true;
    };
    // A click begins at a sounding sample after at least 1000 silent frames.
    std::vector<size_t> onsets;
    // Starting at 1000 lets a sound at frame 0 count as an onset.
    size_t silent = 1000;
    for (size_t i = 0; i < written.frames(); ++i) {
        if (written.samples[i * 2] == 0.0f) {
            ++silent;
            continue;
        }
        // A new onset needs at least 1000 silent frames before it, so a run of zero samples inside
        // one click does not split it into two.
        if (silent >= 1000) onsets.push_back(i);
        silent = 0;
    }
    ASSERT_EQ(onsets.size(), 40u) << "the warm-up is silent and every click is heard once";
    const auto first = host.clicks().front();
    // The first sound should appear one output latency after the first click was logged:
    // `latencyFrames()` turned into microseconds at 44100 frames a second, within 1 ms.
    EXPECT_NEAR(static_cast<double>(output->timeOfSample(onsets[0]) - first.microseconds),
                output->latencyFrames() * 1e6 / 44100, 1000.0);
    for (size_t n = 0; n < onsets.size(); ++n) {
        // The host accents the beat whose number equals its bar, which the test expects as every
        // fourth click from the fourth on (n = 3, 7, …).
        const bool accented = n % 4 == 3;
        EXPECT_TRUE(matches(onsets[n], accented ? accentFile : tapFile))
            << "click " << n << " should be the " << (accented ? "accent" : "tap") << " sound";
        if (n > 0) {
            // 22050 frames is half a second at 44100 Hz, one beat at 120, allowed to be off by 100
            // frames (about 2.3 ms).
            EXPECT_NEAR(static_cast<double>(onsets[n] - onsets[n - 1]), 22050.0, 100.0) << "click " << n;
        }
    }
}

}  // namespace
