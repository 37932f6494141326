// The main window's settings on a window and views of their own: the floating level, half stars,
// the skip buttons' tooltips and the metronome button's image.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>

#include "Source/MainWindowSettings.h"
#include "Source/MainWindowSettingsHost.h"
#include "Source/RatingView.h"
#include "Source/TapView.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/Image.h"
#include "platform/AppKit/Window.h"
#include "tests/Source/FakeApplicationServices.h"
#include "tests/Source/ViewTestApplication.h"

namespace {

// The fixture is also the settings' host: `settings` is given `*this`, so whatever the settings
// ask about the metronome is answered from `metronomePlays`, which a test sets before calling
// `updateMetronome()`.
class MainWindowSettingsTest : public ::testing::Test, public MainWindowSettingsHost {
protected:
    void SetUp() override { viewTestApplication(); }

    // Reads the field at each call, so a test can flip `metronomePlays` between calls without
    // rebuilding the settings.
    bool metronomeIsPlaying() override { return metronomePlays; }

    FakeApplicationServices services;
    bool metronomePlays{false};

    // The window comes before the views, and the views before `settings`. Members are built in
    // declaration order, so each view has a live content view to sit in, and `settings` gets
    // references to objects that already exist.
    Window window{NSSize{420, 400}};
    RatingView* rating = new RatingView(NSRect{{120, 294}, {80, 16}}, window.contentView());
    TapView* tapArea = new TapView(NSRect{{10, 60}, {400, 212}}, window.contentView());
    Button* metronome = new Button(NSRect{{162, 24}, {28, 28}}, window.contentView());
    Button* skipForward = new Button(NSRect{{100, 24}, {28, 28}}, window.contentView());
    Button* skipNext = new Button(NSRect{{130, 24}, {28, 28}}, window.contentView());
    // The same controls are given to the settings and read back by the tests, so every check looks
    // at exactly what the settings changed.
    MainWindowSettings settings{
        *this, services, {window, *rating, *tapArea, *metronome, *skipForward, *skipNext}};
};

TEST_F(MainWindowSettingsTest, AFloatingWindowStaysOnTopAndComesForward) {
    // Hidden first, so that the visibility check below proves `windowStyleChanged()` brought the
    // window forward rather than finding it already shown.
    window.orderOut();
    services.bools["MakeFloatingWindow"] = true;
    settings.windowStyleChanged();
    EXPECT_EQ(window.level(), CGWindowLevelForKey(5));
    EXPECT_GT(window.level(), NSNormalWindowLevel);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible()) << "brought forward";

    // Turning floating off lowers the level and clears the stays-on-top hint, but must not hide a
    // window that is on screen.
    services.bools["MakeFloatingWindow"] = false;
    settings.windowStyleChanged();
    EXPECT_EQ(window.level(), NSNormalWindowLevel);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.isVisible()) << "a window in sight stays in sight";
}

// Ordered front as key only where that brings it in front: the window that changed the setting
// is kept above the floating window and keeps the keys, while a window with no other of its own
// in the way takes them.
TEST_F(MainWindowSettingsTest, AFloatingWindowIsMadeKeyOnlyWhenNoOtherWindowOfItsOwnHasTheKeys) {
    window.show();
    Window preferences{NSSize{200, 100}};
    preferences.show();
    preferences.activateWindow();
    QCoreApplication::processEvents();
    // The second window is key before the change, so the first half checks that the floating
    // window does not take the keys from it.
    ASSERT_TRUE(preferences.isKeyWindow());
    services.bools["MakeFloatingWindow"] = true;
    settings.windowStyleChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(preferences.isKeyWindow());
    EXPECT_FALSE(window.isKeyWindow());
    services.bools["MakeFloatingWindow"] = false;
    settings.windowStyleChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(preferences.isKeyWindow()) << "turned off, nothing is activated";

    // With the other window gone, nothing of the application's own is in the way, so turning
    // floating on must now make this window key.
    preferences.orderOut();
    QCoreApplication::processEvents();
    ASSERT_FALSE(window.isKeyWindow());
    services.bools["MakeFloatingWindow"] = true;
    settings.windowStyleChanged();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isKeyWindow()) << "nothing of its own in the way";
}

TEST_F(MainWindowSettingsTest, HalfStarsNeedTheSettingAndThePlayersOwnPreference) {
    const struct {
        const char* name;
        bool allowed;
        std::optional<PropertyList> player;
        bool halfStars;
    } cases[] = {
        {"both", true, PropertyList(true), true},
        {"the player's is off", true, PropertyList(false), false},
        {"the player has none", true, std::nullopt, false},
        {"the player's as a number", true, PropertyList(int64_t{1}), true},
        {"the player's as zero", true, PropertyList(int64_t{0}), false},
        {"the setting is off", false, PropertyList(true), false},
    };
    for (const auto& c : cases) {
        // Starts from the opposite of the expected value, so a pass shows
        // `halfStarRatingChanged()` wrote the result rather than leaving the previous case's
        // value.
        rating->setHalfStars(!c.halfStars);
        services.bools["AllowHalfStarRating"] = c.allowed;
        // Assigning `std::nullopt` stands for a player without the preference. A number counts by
        // being non-zero: 1 allows half stars and 0 does not.
        services.playerPreferences["allow-half-stars"] = c.player;
        settings.halfStarRatingChanged();
        EXPECT_EQ(rating->halfStars(), c.halfStars) << c.name;
    }
}

// The tooltips promise the step the skip commands take, whatever text is stored.
TEST_F(MainWindowSettingsTest, SkipTooltipsTellTheStepTheCommandsUse) {
    // A stored " 45 s" still gives 45, while "abc", "0", "301" and no value all fall back to 10,
    // so the tooltip shows the step actually used.
    const struct {
        std::optional<std::string> stored;
        const char* seconds;
    } cases[] = {
        {"30", "30"}, {" 45 s", "45"}, {"abc", "10"}, {"0", "10"}, {"301", "10"}, {std::nullopt, "10"},
    };
    for (const auto& c : cases) {
        // Used only to label failures; a missing value prints as "(none)".
        const std::string name = c.stored.value_or("(none)");
        services.strings["AdvanceSeconds"] = c.stored;
        settings.updateSkipChanged();
        EXPECT_EQ(skipForward->toolTip().toStdString(), std::string("Skip forward ") + c.seconds + " seconds")
            << name;
        EXPECT_EQ(skipNext->toolTip().toStdString(),
                  std::string("Skip to ") + c.seconds + " seconds into next track")
            << name;
    }
}

TEST_F(MainWindowSettingsTest, TheMetronomeButtonShowsWhetherTheMetronomePlays) {
    for (bool plays : {true, false}) {
        metronomePlays = plays;
        settings.updateMetronome();
        EXPECT_EQ(metronome->image(),
                  NSImage::imageNamed(plays ? "metronome_stopc.png" : "metronome_startc.png"))
            << plays;
        // Without this, two images that both failed to load would compare equal and the first
        // check would pass.
        EXPECT_NE(metronome->image(), nullptr);
    }
}

}  // namespace
