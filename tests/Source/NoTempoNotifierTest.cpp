/*
 * Tests for NoTempoNotifier, which tells the user about a track with a missing or unreliable
 * tempo. A fake host records every bounce, sound and notification into a log. A virtual scheduler
 * lets the tests move time forward by hand. Each test sets preference values in fake services,
 * loads a track through newTrack and calls notify, then compares the log or checks the window. The
 * last tests follow the window's seven-second life and its fade, and check the window's own
 * geometry, drawing and ownership of its panel.
 */
#include <gtest/gtest.h>

#include "Source/NoTempoNotifier.h"
#include "Source/NoTempoNotifierHost.h"
#include "Source/NotifyNoBPMWindow.h"
#include "Source/PlayerStatus.h"
#include "Source/PlayerStatusHost.h"
#include "Source/RatingView.h"
#include "platform/AppKit/TextField.h"
#include "platform/Foundation/VirtualScheduler.h"
#include "tests/Source/FakeApplicationServices.h"
#include "tests/Source/FakePlayer.h"
#include "tests/Source/ViewTestApplication.h"

namespace {

using Log = std::vector<std::string>;

// The flags answer the host's queries as each case sets them. The player-status queries are fixed:
// the player always runs and responds, and no track counts as assigned.
struct FakeHost : NoTempoNotifierHost, PlayerStatusHost {
    bool frontmost{false};
    bool playerActive{false};
    bool keep{true};
    bool previouslyAssigned{false};
    bool halfStars{false};
    // The user-visible effects, in the order the notifier produced them, each as one readable
    // string.
    Log told;

    bool applicationIsActive() override { return frontmost; }
    bool iTunesIsActive() override { return playerActive; }
    bool keepTrack() const override { return keep; }
    bool trackPreviouslyAssigned() const override { return previouslyAssigned; }
    bool ratingViewHasHalfStars() override { return halfStars; }
    void requestUserAttention(bool critical) override {
        told.push_back(critical ? "bounce critical" : "bounce once");
    }
    void playSystemSound(const std::string& name) override { told.push_back("sound " + name); }
    void deliverUserNotification(const std::string& title, const std::string& subtitle,
                                 const std::string& informative) override {
        told.push_back("notification " + title + " | " + subtitle + " | " + informative);
    }

    bool iTunesIsRunning() override { return true; }
    bool iTunesIsResponding(UInt32) override { return true; }
    bool trackAssigned(SInt64, SInt32, bool) override { return false; }
};

// Members are built in declaration order, so host and player exist before model takes them, and
// model exists before notifier.
struct NoTempoNotifierTest : ::testing::Test {
    QApplication& app = viewTestApplication();
    VirtualScheduler scheduler;
    ScopedScheduler scoped{scheduler};
    FakeHost host;
    FakeApplicationServices services;
    FakePlayer player;
    PlayerStatus model{host, player};
    NoTempoNotifier notifier{host, services, model};

    // Gives the sound cases a name unless a case overrides or clears it.
    NoTempoNotifierTest() { services.strings["NotifySound"] = "Tink"; }

    // Every track gets id 7 and rating 60; the window test checks that 60 reaches the rating view.
    // updateWithPlayerBridge makes the model read the new track from the fake player.
    void newTrack(SInt32 bpm, const std::string& name = "Song") {
        player.track = makeTrack(7, bpm, name);
        player.track->mRating = 60;
        model.updateWithPlayerBridge();
    }
    // What one notice told, the window counted as "window".
    Log notice() {
        // Clearing first keeps earlier notices out of the returned log.
        host.told.clear();
        notifier.notify();
        Log told = host.told;
        // "window" is put in front, so a case expecting only the window reads as {"window"}.
        if (notifier.notifyWindow()) told.insert(told.begin(), "window");
        // Hiding and then advancing 1000 ms lets the window finish its fade (gone by 325 ms, per
        // the fade test) before the next case starts.
        notifier.hideNotifyWindow();
        scheduler.advance(1000);
        return told;
    }
};

TEST_F(NoTempoNotifierTest, WhoIsToldAndHow) {
    // The subtitle is empty here, so two spaces sit between the bars; in the unreliable message
    // the informative text is empty, leaving a trailing space.
    const std::string missing = "notification BPM value is missing |  | Song does not have a BPM value.";
    const std::string unreliable =
        "notification BPM value is unreliable | Song has a BPM value that was not determined by Beatwick. | ";
    const struct {
        const char* what;
        SInt32 bpm;
        // The NotifyType value: 1 gives the window, 0 a user notification and 2 neither, as the
        // case names show.
        SInt64 type;
        bool frontmost, playerActive, onlyIfInactive, skeptical, keep, previously;
        Log told;
    } cases[] = {
        {"window, missing", 0, 1, false, false, false, false, true, false, {"window"}},
        {"notification, missing", 0, 0, false, false, false, false, true, false, {missing}},
        {"type 2: neither", 0, 2, false, false, false, false, true, false, {}},
        {"this program frontmost", 0, 1, true, false, false, false, true, false, {}},
        {"player active, told only when inactive", 0, 1, false, true, true, false, true, false, {}},
        {"player active, told anyway", 0, 1, false, true, false, false, true, false, {"window"}},
        {"a tempo, not skeptical", 120, 0, false, false, false, false, true, false, {}},
        {"a tempo, skeptical", 120, 0, false, false, false, true, true, false, {unreliable}},
        {"a tempo this program set", 120, 0, false, false, false, true, true, true, {}},
        {"a tempo, not keeping track", 120, 0, false, false, false, true, false, false, {}},
    };
    // Every setting is reassigned for each case, so no case depends on the one before it.
    for (const auto& c : cases) {
        newTrack(c.bpm);
        services.bools = {{"DoNotify", true},
                          {"NotifyIfiTunesInactive", c.onlyIfInactive},
                          {"NotifyBPMSkeptical", c.skeptical}};
        services.integers = {{"NotifyType", c.type}};
        host.frontmost = c.frontmost;
        host.playerActive = c.playerActive;
        host.keep = c.keep;
        host.previouslyAssigned = c.previously;
        EXPECT_EQ(notice(), c.told) << c.what;
    }
    // With DoNotify off, a track without a tempo and NotifyType 1 still give nothing.
    services.bools["DoNotify"] = false;
    services.integers["NotifyType"] = 1;
    newTrack(0);
    EXPECT_EQ(notice(), Log{}) << "notices off";
}

TEST_F(NoTempoNotifierTest, BounceAndSoundFollowTheirOwnSettings) {
    const struct {
        bool bounce, repeat, sound, soundRepeat;
        std::optional<std::string> name;
        Log told;
    } cases[] = {
        {true, true, false, false, "Tink", {"bounce critical"}},
        {true, false, true, false, "Tink", {"bounce once", "sound Tink"}},
        {false, false, true, true, "Tink", {}},
        {false, false, true, false, std::nullopt, {}},
    };
    newTrack(0);
    for (const auto& c : cases) {
        services.bools = {{"DoNotify", true},
                          {"NotifyBounceIcon", c.bounce},
                          {"NotifyBounceRepeat", c.repeat},
                          {"NotifyPlaySound", c.sound},
                          {"NotifySoundRepeat", c.soundRepeat}};
        // Type 2 shows neither window nor notification, so the log holds only bounce and sound
        // entries.
        services.integers = {{"NotifyType", 2}};
        // std::nullopt removes the sound name; the last case shows that no sound plays then.
        services.strings["NotifySound"] = c.name;
        EXPECT_EQ(notice(), c.told) << c.bounce << c.repeat << c.sound << c.soundRepeat;
    }
    // After the loop the NotifyType 2 from the last case still holds; only frontmost changes, and
    // the bools map is replaced without a DoNotify entry.
    host.frontmost = true;
    services.bools = {{"NotifyBounceIcon", true}, {"NotifyPlaySound", true}};
    EXPECT_EQ(notice(), Log{}) << "frontmost: no bounce and no sound either";
}

TEST_F(NoTempoNotifierTest, TheWindowShowsTheTrackAndLivesSevenSeconds) {
    services.bools = {{"DoNotify", true}};
    services.integers = {{"NotifyType", 1}};
    host.halfStars = true;
    newTrack(0, "First");
    notifier.notify();
    NotifyNoBPMWindow* first = notifier.notifyWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isOpen());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(notifier.notifyNameField()->stringValue(), "First");
    EXPECT_EQ(notifier.notifyArtistField()->stringValue(), "Artist of First");
    EXPECT_EQ(notifier.notifyRatingView()->rating(), 60);
    EXPECT_TRUE(notifier.notifyRatingView()->halfStars());

    // A second track 5 seconds later: the first notice goes, the second gets its full 7 seconds.
    scheduler.advance(5000);
    newTrack(0, "Second");
    notifier.notify();
    NotifyNoBPMWindow* second = notifier.notifyWindow();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(notifier.notifyNameField()->stringValue(), "Second");
    // One notify view is reused: it is moved into each new window rather than rebuilt.
    EXPECT_EQ(notifier.notifyView()->window(), second) << "the panel moved to the new window";
    scheduler.advance(1000);  // the first window's fade ends and it is destroyed
    EXPECT_EQ(notifier.notifyView()->window(), second) << "destroying the old window kept the panel";
    scheduler.advance(5500);
    EXPECT_EQ(notifier.notifyWindow(), second) << "6.5 s: still shown";
    scheduler.advance(600);
    EXPECT_EQ(notifier.notifyWindow(), nullptr) << "7.1 s: hidden";
}

TEST_F(NoTempoNotifierTest, TheWindowFadesOutAndIsGoneAfterItsFade) {
    services.bools = {{"DoNotify", true}};
    services.integers = {{"NotifyType", 1}};
    newTrack(0);
    notifier.notify();
    // QPointer becomes null when the window is deleted, so the test can watch for destruction
    // without holding a dangling pointer.
    QPointer<NotifyNoBPMWindow> window = notifier.notifyWindow();
    ASSERT_TRUE(window);
    EXPECT_DOUBLE_EQ(window->alphaValue(), 1.0);
    notifier.hideNotifyWindow();
    ASSERT_TRUE(window) << "still there while it fades";
    EXPECT_FALSE(window->isOpen());
    // Halfway through the fade the alpha lies strictly between its start and end values.
    scheduler.advance(125);
    EXPECT_GT(window->alphaValue(), 0.2);
    EXPECT_LT(window->alphaValue(), 0.8);
    scheduler.advance(200);
    EXPECT_FALSE(window) << "destroyed once faded";
    // Past the notice's seven seconds, any timer left from the hidden window would have fired or
    // still be counted.
    scheduler.advance(7000);
    EXPECT_EQ(scheduler.scheduledCount(), 0u) << "nothing left running once the notice's time is up";
}

TEST(NotifyNoBPMWindow, SitsTopRightNeverTakesTheKeyboardAndNeedsAView) {
    viewTestApplication();
    // A 300 by 80 panel on a 1440 by 900 screen at scale 1 gives a 304 by 84 frame, 2 points of
    // margin on each side. x = 1120 leaves 1440 - 1120 - 304 = 16 on the right; y = 780 leaves 900
    // - 780 - 84 = 36 at the top.
    const NSRect frame = NotifyNoBPMWindow::frameForPanel({300, 80}, NSMakeRect(0, 0, 1440, 900), 1.0);
    EXPECT_EQ(frame.origin.x, 1120);
    EXPECT_EQ(frame.origin.y, 780);
    EXPECT_EQ(frame.size.width, 304);
    EXPECT_EQ(frame.size.height, 84);
    EXPECT_EQ(NotifyNoBPMWindow::initWithView(nullptr), nullptr);

    View panel(NSRect{{0, 0}, {300, 80}}, nullptr);
    auto window = NotifyNoBPMWindow::initWithView(&panel);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->canBecomeKeyWindow());
    EXPECT_TRUE(window->isExcludedFromWindowsMenu());
    EXPECT_EQ(window->level(), NSFloatingWindowLevel);
    EXPECT_EQ(window->frameRect().size.width, 304);
    EXPECT_EQ(window->notifyFrame().origin.x, 2);
    // The panel: dark and 90% opaque inside, clear beyond the rounded corners.
    const QImage background = window->drawBackground();
    const QColor inside = background.pixelColor(150, 40);
    EXPECT_NEAR(inside.alphaF(), 0.9, 0.02);
    EXPECT_NEAR(inside.redF(), 0.12, 0.02);
    EXPECT_EQ(background.pixelColor(0, 0).alpha(), 0);
    // The panel lives on the stack, so the window must unparent it rather than delete it;
    // otherwise it would be destroyed twice.
    window.reset();
    EXPECT_EQ(panel.parentWidget(), nullptr) << "the panel is handed back, not destroyed";
}

}  // namespace
