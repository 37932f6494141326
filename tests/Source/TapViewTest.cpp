/*
 * Tests the tap area. Mouse presses and key presses reach the view through Qt events, and a fake
 * host records, in order, every click, pulse, tap and assign the view sends back. Each TapWindow
 * holds a window, a settings map, that host and a clock the test sets by hand, so every expected
 * tap time can be worked out from `now` and the event stamps. The timing cases check that stamped
 * presses after a stamped tap keep their gaps, and feed those times through a real BPMTracker. The
 * drawing cases render the view and compare the bounds of its non-white pixels with where the
 * prompts, digits and images should land.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Source/BPMTracker.h"
#include "Source/BPMTrackerHost.h"
#include "Source/MetronomeControl.h"
#include "Source/MetronomeView.h"
#include "Source/TapView.h"
#include "Source/TapViewHost.h"
#include "ViewTestApplication.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/GraphicsContext.h"
#include "platform/AppKit/Image.h"
#include "platform/AppKit/ImageView.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/StringsTable.h"

namespace {

// The controller's side of the tap area, recording what reaches it in order.
class FakeTapHost : public TapViewHost {
public:
    int currentDisplayBPM() const override { return displayBPM; }
    int currentAccuracy() const override { return accuracy; }
    // The view reads the bar length here: with 4, taps count beats 1, 2, 3, 4 and then start again
    // at 1.
    long alternateBeat() const override { return barLength; }
    void playMetronomeClickForBeat(long beat) override { log.push_back("click " + std::to_string(beat)); }
    void pulse() override { log.push_back("pulse"); }
    void processTap(uint64_t ms) override {
        log.push_back("tap " + std::to_string(ms));
        stamps.push_back(ms);
    }
    bool assignBPMIsDefault() const override { return assignIsDefault; }
    // Returning false stands for an Assign button that refuses the key; the cases in WhichKeysTap
    // expect the view to make it a tap after that.
    bool simulateAssignBPMClick(const NSEvent&) override {
        log.push_back("assign");
        return buttonTakesKey;
    }
    bool waitingOnSimulatedKeypress() const override { return waiting; }
    // The view clears this flag when a posted key arrives; the cases check it afterwards.
    void setWaitingOnSimulatedKeypress(bool w) override { waiting = w; }

    int displayBPM{0};
    int accuracy{0};
    long barLength{4};
    bool assignIsDefault{false};
    bool buttonTakesKey{true};
    bool waiting{false};
    std::vector<std::string> log;
    std::vector<uint64_t> stamps;
};

// A main window whose content is a focused tap area, on a clock the test moves.
struct TapWindow {
    // The comma expression makes sure the test application exists before the Window is built from
    // the size.
    explicit TapWindow(std::map<std::string, long> settings = {})
        : window((viewTestApplication(), NSMakeSize(300, 240))), defaults(std::move(settings)) {
        view = new TapView(NSMakeRect(0, 0, 300, 240), window.contentView(),
                           [this](const std::string& key) -> std::optional<long> {
                               const auto found = defaults.find(key);
                               if (found == defaults.end()) return std::nullopt;
                               return found->second;
                           });
        view->setController(&host);
        // Every tap time the view takes from the clock is the test's `now` at the moment the event
        // is handled.
        view->setClock([this] { return now; });
        view->awakeFromNib();
        window.show();
        // The view must be first responder for the key events sent below to reach it.
        EXPECT_TRUE(window.makeFirstResponder(view));
    }

    // A click whose press the window system stamped at `stamp` (0: no stamp).
    void press(uint64_t stamp) {
        const QPointF at(150, 120);
        QMouseEvent down(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                         Qt::NoModifier);
        // A stamp of 0 is sent as no stamp, so the release is left at 0 too rather than 40.
        down.setTimestamp(stamp);
        QApplication::sendEvent(view, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                       Qt::NoModifier);
        up.setTimestamp(stamp == 0 ? 0 : stamp + 40);
        QApplication::sendEvent(view, &up);
    }
    // A click stamped as the window system would stamp it, in step with the test's clock.
    void click() { press(static_cast<uint32_t>(now)); }
    void key(Qt::Key key, const QString& text = {}, bool repeat = false, uint64_t stamp = 0) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text, repeat);
        press.setTimestamp(stamp);
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text, repeat);
        release.setTimestamp(stamp);
        QApplication::sendEvent(view, &release);
    }

    Window window;
    std::map<std::string, long> defaults;
    FakeTapHost host;
    TapView* view;
    // The clock starts here and moves only when a test changes it.
    uint64_t now{1'700'000'000'000};
};

}  // namespace

TEST(TapViewTaps, BeatsRunThroughTheBarAndEachTapClicksBeforeItIsProcessed) {
    TapWindow w;
    w.view->setPlayMetronomeClick(true);
    for (int i = 0; i < 5; ++i) {
        w.click();
        w.now += 500;
    }
    // Each tap sends its click and pulse before the tap itself, and the tap carries the clock
    // value when it was handled.
    const std::vector<std::string> expected{
        "click 1", "pulse", "tap 1700000000000", "click 2", "pulse", "tap 1700000000500",
        "click 3", "pulse", "tap 1700000001000", "click 4", "pulse", "tap 1700000001500",
        "click 1", "pulse", "tap 1700000002000"};
    EXPECT_EQ(w.host.log, expected);
    EXPECT_EQ(w.view->beatNum(), 1);
    EXPECT_TRUE(w.view->userIsClicking());

    // Without the tap click only the taps go out, and the count still runs.
    w.host.log.clear();
    w.view->setPlayMetronomeClick(false);
    w.key(Qt::Key_A, "a");
    EXPECT_EQ(w.host.log, std::vector<std::string>{"tap 1700000002500"});
    // The key is the sixth tap, so the count moves on from 1 to 2, and userIsClicking turns false
    // because the last tap was a key.
    EXPECT_EQ(w.view->beatNum(), 2);
    EXPECT_FALSE(w.view->userIsClicking());
}

// Presses 300 ms apart come from the window system as press, double-click, press, double-click...
// Each one is a tap with its own time stamp.
TEST(TapViewTaps, MousePressesThreeHundredMillisecondsApartEachCount) {
    TapWindow w;
    QWindow* handle = w.window.windowHandle();
    ASSERT_NE(handle, nullptr);
    const QPointF local = w.view->mapTo(&w.window, QPointF(150, 120));
    const QPointF global = w.window.mapToGlobal(local);
    // Starting 10 s past QTest's last mouse stamp keeps the first press here from pairing with an
    // earlier press into a double-click.
    const int start = QTest::lastMouseTimestamp + 10'000;
    constexpr int kPresses = 8;
    for (int i = 0; i < kPresses; ++i) {
        const int at = start + 300 * i;
        // The clock moves in step with the stamps, so a tap timed by either way gets the same
        // value.
        w.now = 1'700'000'000'000 + 300 * static_cast<uint64_t>(i);
        qt_handleMouseEvent(handle, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                            Qt::NoModifier, at);
        qt_handleMouseEvent(handle, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                            Qt::NoModifier, at + 40);
        QApplication::processEvents();
    }
    // Moves QTest's mouse stamp past the stamps used here, so mouse events that QTest simulates
    // later come after them.
    QTest::lastMouseTimestamp = start + 300 * kPresses + 1000;
    std::vector<uint64_t> expected;
    // The first press is timed by the clock and each later one adds 300 ms of stamp gap, which
    // gives the same times as the clock.
    for (int i = 0; i < kPresses; ++i) expected.push_back(1'700'000'000'000 + 300 * static_cast<uint64_t>(i));
    EXPECT_EQ(w.host.stamps, expected);
}

// Drops every call back from the tracker; only bpm() and totaltaps() are read.
class SilentTrackerHost : public BPMTrackerHost {
public:
    void setBeatNum(int) override {}
    void updateBPM() override {}
    void updateBPMButtons() override {}
    void setCurrentTrackAssigned(bool) override {}
};

// Taps handled together, as when the main thread was waiting on the player, keep the gaps between
// the times the window system stamped on their presses. A stamp of 0 is none, so the rows' counters
// start from a base.
TEST(TapViewTaps, TapsHandledTogetherKeepTheGapsBetweenTheirStamps) {
    constexpr uint64_t kBase = 1'000'000;
    struct Case {
        const char* name;
        std::vector<uint64_t> stamps;
        int bpm;
        int recorded;  // taps of the last run, after the one that armed it
    };
    std::vector<uint64_t> nine;
    // Nine stamps 500 ms apart, from kBase to kBase + 4000.
    for (uint64_t i = 0; i < 9; ++i) nine.push_back(kBase + 500 * i);
    const std::vector<Case> cases{
        {"nine taps 500 ms apart", nine, 120, 8},
        {"a pause over six seconds starts a new run of three",
         {kBase, kBase + 500, kBase + 1000, kBase + 8000, kBase + 8500, kBase + 9000},
         120,
         2},
        {"across the wrap of the 32-bit counter", {4'294'966'500, 4'294'967'000, 204, 704}, 120, 3},
        {"a stamp that goes back starts a new run",
         {kBase, kBase + 500, kBase + 1000, kBase + 900, kBase + 1400, kBase + 1900},
         120,
         2},
    };
    for (const Case& c : cases)
        for (const bool byMouse : {true, false}) {
            const std::string name = std::string(c.name) + (byMouse ? ", clicked" : ", keyed");
            TapWindow w;  // its clock stands still
            for (const uint64_t stamp : c.stamps) {
                if (byMouse)
                    w.press(stamp);
                else
                    w.key(Qt::Key_Space, " ", false, stamp);
            }
            ASSERT_EQ(w.host.stamps.size(), c.stamps.size()) << name;
            // Only the first tap follows an unstamped one, so its time comes from the clock, which
            // stays at its starting value here.
            EXPECT_EQ(w.host.stamps.front(), w.now) << name << ": the first tap is timed by the clock";
            SilentTrackerHost trackerHost;
            BPMTracker tracker(trackerHost, nullptr);
            // The recorded times go through the tracker in order; 500 ms gaps give 120 BPM.
            for (const uint64_t ms : w.host.stamps) tracker.tap(ms);
            EXPECT_EQ(tracker.bpm(), c.bpm) << name;
            EXPECT_EQ(tracker.totaltaps(), c.recorded) << name;
        }
}

// Only a stamped press after a stamped tap is timed by the stamps; any other tap by the clock when
// it is handled. A key that is no tap leaves the last tap as it was.
TEST(TapViewTaps, APressWithoutAStampOrAfterATapWithoutOneIsTimedByTheClock) {
    enum class Input { Click, Key, PostedKey };
    struct Step {
        const char* name;
        Input input;
        uint64_t stamp;
        uint64_t clock;
        std::vector<std::string> log;
    };
    // Stamped after stamped adds the stamp gap to the last tap: 1700 + (50'400 − 50'000) = 2100.
    // The posted key is no tap, so the click at 50'900 still counts from 2100 and gives 2600.
    // Going back 1 ms adds 2^32 − 1, so 3300 + 4'294'967'295 = 4'294'970'595, and the next 500 ms
    // gives 4'294'971'095.
    const std::vector<Step> steps{
        {"a key without a stamp", Input::Key, 0, 1000, {"tap 1000"}},
        {"a stamped click after it", Input::Click, 50'000, 1700, {"tap 1700"}},
        {"a stamped key after that", Input::Key, 50'400, 2900, {"tap 2100"}},
        {"a key the program posted, without a stamp", Input::PostedKey, 0, 3000, {}},
        {"a stamped click after the posted key", Input::Click, 50'900, 3100, {"tap 2600"}},
        {"a click without a stamp", Input::Click, 0, 3200, {"tap 3200"}},
        {"a stamped key after it", Input::Key, 51'000, 3300, {"tap 3300"}},
        {"a stamp 1 ms behind the last", Input::Key, 50'999, 3400, {"tap 4294970595"}},
        {"a stamped click after that", Input::Click, 51'499, 3500, {"tap 4294971095"}},
    };
    TapWindow w;
    for (const Step& s : steps) {
        w.host.log.clear();
        w.now = s.clock;
        // Only the posted key is sent while the host is waiting; the view has to clear the flag
        // without making a tap.
        w.host.waiting = s.input == Input::PostedKey;
        if (s.input == Input::Click)
            w.press(s.stamp);
        else
            w.key(Qt::Key_Space, " ", false, s.stamp);
        EXPECT_EQ(w.host.log, s.log) << s.name;
        // After every step the waiting flag ends up false.
        EXPECT_FALSE(w.host.waiting) << s.name;
    }
}

TEST(TapViewTaps, WhichKeysTap) {
    struct Case {
        const char* name;
        Qt::Key key;
        const char* text;
        bool repeat;
        bool assignIsDefault;
        bool buttonTakesKey;
        bool waiting;
        std::vector<std::string> log;
        bool waitingAfter;
    };
    // The clock is 5, so "tap 5" means a tap. Lone modifiers make no tap, and a key repeat still
    // does. Return and Enter go to Assign only while it is the default, and they tap as well when
    // the button refuses. A posted key clears the wait, except when Return is taken by Assign
    // first, in which case the flag is still true afterwards.
    const std::vector<Case> cases{
        {"Shift alone", Qt::Key_Shift, "", false, false, true, false, {}, false},
        {"Control alone", Qt::Key_Control, "", false, false, true, false, {}, false},
        {"Tab", Qt::Key_Tab, "\t", false, false, true, false, {"tap 5"}, false},
        {"Space", Qt::Key_Space, " ", false, false, true, false, {"tap 5"}, false},
        {"a repeat", Qt::Key_A, "a", true, false, true, false, {"tap 5"}, false},
        {"Return assigns", Qt::Key_Return, "\r", false, true, true, false, {"assign"}, false},
        {"Enter assigns", Qt::Key_Enter, "\x03", false, true, true, false, {"assign"}, false},
        {"Return refused by the button",
         Qt::Key_Return,
         "\r",
         false,
         true,
         false,
         false,
         {"assign", "tap 5"},
         false},
        {"Return without a default Assign",
         Qt::Key_Return,
         "\r",
         false,
         false,
         true,
         false,
         {"tap 5"},
         false},
        {"a while Assign is default", Qt::Key_A, "a", false, true, true, false, {"tap 5"}, false},
        {"posted key awaited", Qt::Key_A, "a", false, false, true, true, {}, false},
        {"posted key awaited, Return assigns first",
         Qt::Key_Return,
         "\r",
         false,
         true,
         true,
         true,
         {"assign"},
         true},
    };
    for (const Case& c : cases) {
        TapWindow w;
        w.now = 5;
        w.host.assignIsDefault = c.assignIsDefault;
        w.host.buttonTakesKey = c.buttonTakesKey;
        w.host.waiting = c.waiting;
        w.key(c.key, QString::fromLatin1(c.text), c.repeat);
        EXPECT_EQ(w.host.log, c.log) << c.name;
        EXPECT_EQ(w.host.waiting, c.waitingAfter) << c.name;
        // The beat moves to 1 only when the case ends in a tap; assigns and ignored keys leave it
        // at 0.
        EXPECT_EQ(w.view->beatNum(), c.log.empty() || c.log.back() != "tap 5" ? 0 : 1) << c.name;
    }
}

TEST(TapViewTaps, RunningRangeComesFromTheSettingsWhenPresent) {
    struct Case {
        const char* name;
        std::map<std::string, long> settings;
        int min, max;
    };
    // With no settings the range is 178 to 185, and each bound falls back on its own when its
    // setting is absent.
    const std::vector<Case> cases{
        {"none", {}, 178, 185},
        {"both", {{"MinRunningBPM", 160}, {"MaxRunningBPM", 170}}, 160, 170},
        {"only the maximum", {{"MaxRunningBPM", 200}}, 178, 200},
    };
    for (const Case& c : cases) {
        TapWindow w(c.settings);
        EXPECT_EQ(w.view->minRunningBPM(), c.min) << c.name;
        EXPECT_EQ(w.view->maxRunningBPM(), c.max) << c.name;
    }
    TapWindow w({{"MinRunningBPM", 150}});
    // The lambda reads this map through `this`, so emptying it removes the setting for the next
    // update.
    w.defaults = {};
    w.view->updateMinMaxBPM();
    EXPECT_EQ(w.view->minRunningBPM(), 178) << "a removed setting falls back";
}

// A pendulum request that comes after the metronome stopped carries no beat; it must not start a
// swing that nothing would stop.
TEST(TapViewMetronome, AnimateIgnoresBeatsThatAreNotPositive) {
    struct Case {
        const char* name;
        double seconds;
        bool swings;
    };
    const std::vector<Case> cases{
        {"half a second", 0.5, true},
        {"zero", 0.0, false},
        {"negative", -0.5, false},
        {"infinite (tempo 0)", 60.0 / 0.0, false},
        {"not a number", std::nan(""), false},
    };
    for (const Case& c : cases) {
        TapWindow w;
        MetronomeView& m = *w.view->metronomeView();
        // Each case starts from a swing that was started and then stopped, so the check also shows
        // that stopAnimation leaves the view idle.
        w.view->animateBPM(0.5);
        w.view->stopAnimation();
        ASSERT_FALSE(m.isAnimating()) << c.name;
        w.view->animateBPM(c.seconds);
        EXPECT_EQ(m.isAnimating(), c.swings) << c.name;
        // A swing is checked both on the view's flag and on the pendulum layer's rotation
        // animation; the two must agree with the case.
        EXPECT_EQ(m.pendulum().layer().animationForKey("rotateAnimation") != nullptr, c.swings) << c.name;
        EXPECT_FALSE(m.isToggling()) << c.name;
    }
}

namespace {

struct InkBox {
    double left, bottom, right, top;
};

// The box around the pixels that are not white, in y-up rows [fromY, toY) and columns [fromX, toX).
std::optional<InkBox> ink(const QImage& image, int fromY, int toY, int fromX = 0, int toX = -1) {
    if (toX < 0) toX = image.width();
    std::optional<InkBox> box;
    for (int y = fromY; y < toY; ++y)
        for (int x = fromX; x < toX; ++x) {
            const QColor c = pixelAt(image, x, y);
            // A pixel whose three channels are all above 248 counts as white, so faint
            // anti-aliasing at the edges is left out.
            if (c.red() > 248 && c.green() > 248 && c.blue() > 248) continue;
            // The first inked pixel starts the box; after that each inked pixel can only widen it.
            if (!box) box = InkBox{double(x), double(y), x + 1.0, y + 1.0};
            box->left = std::min(box->left, double(x));
            box->right = std::max(box->right, x + 1.0);
            box->bottom = std::min(box->bottom, double(y));
            box->top = std::max(box->top, y + 1.0);
        }
    return box;
}

// Where the glyphs of a bold grey text go when centred horizontally in `width` with the middle of
// its line box at `middle`; and that line box.
struct Placed {
    InkBox ink;
    NSRect lineBox;
};
Placed centredText(const std::string& text, CGFloat size, CGFloat width, CGFloat middle) {
    const TextAttributes attributes{NSFont::boldSystemFontOfSize(size), NSColor::blackColor(), 0};
    const NSSize s = sizeWithAttributes(text, attributes);
    // The line box is centred across `width` and, in y-up coordinates, centred on `middle`.
    const NSRect box = NSMakeRect((width - s.width) / 2, middle - s.height / 2, s.width, s.height);
    const QRectF tight =
        QFontMetricsF(attributes.font.toQFont()).tightBoundingRect(QString::fromStdString(text));
    // The line box origin is moved by the font's descender to find the baseline; subtracting the
    // y-down tight box edges from it then gives the glyphs' y-up bottom and top.
    const double baseline = box.origin.y + attributes.font.descender();
    return {{box.origin.x + tight.left(), baseline - tight.bottom(), box.origin.x + tight.right(),
             baseline - tight.top()},
            box};
}

// Every edge may be off by 2 px. The right edge is skipped when the caller cut the scanned columns
// short of it.
void expectInkNear(const std::optional<InkBox>& got, const InkBox& want, const std::string& name,
                   bool checkRight = true) {
    ASSERT_TRUE(got.has_value()) << name << ": nothing drawn";
    EXPECT_NEAR(got->left, want.left, 2) << name << ": left edge";
    if (checkRight) {
        EXPECT_NEAR(got->right, want.right, 2) << name << ": right edge";
    }
    EXPECT_NEAR(got->bottom, want.bottom, 2) << name << ": bottom edge";
    EXPECT_NEAR(got->top, want.top, 2) << name << ": top edge";
}

// The image alone, drawn at a y-up rectangle over white in a canvas of the view's size.
QImage imageAlone(const std::string& name, const NSRect& rect, double fraction, QSize size) {
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    {
        // The context is given the canvas height, so the y-up rectangle is placed counting up from
        // the bottom of the canvas.
        GraphicsContext context(painter, size.height());
        context.setImageInterpolation(NSImageInterpolation::High);
        // A missing image fails the test and leaves the canvas all white.
        if (const auto image = NSImage::imageNamed(name))
            image->drawInRect(rect, {}, NSCompositingOperation::SourceOver, fraction);
        else
            ADD_FAILURE() << name << " is missing";
    }
    return canvas;
}

// Whether the view shows the image at the rectangle, judged on its columns from `fromX` on.
bool showsImageAt(const QImage& rendered, const std::string& name, const NSRect& rect, double fraction,
                  int fromX) {
    const QImage alone = imageAlone(name, rect, fraction, rendered.size());
    int inked = 0;
    // The scan covers the rectangle rounded outward to whole pixels, with columns before `fromX`
    // left out so nearby digits cannot interfere.
    for (int y = int(NSMinY(rect)); y < int(std::ceil(NSMaxY(rect))); ++y)
        for (int x = std::max(fromX, int(NSMinX(rect))); x < int(std::ceil(NSMaxX(rect))); ++x) {
            const QColor want = pixelAt(alone, x, y), got = pixelAt(rendered, x, y);
            if (want.red() < 245) ++inked;
            // Any pixel whose red or blue differs by more than 3 from the lone image counts as not
            // showing it.
            if (std::abs(want.red() - got.red()) > 3 || std::abs(want.blue() - got.blue()) > 3) return false;
        }
    // Needing more than three inked pixels stops a blank area, which matches white everywhere,
    // from passing.
    return inked > 3;
}

}  // namespace

TEST(TapViewDrawing, BeforeAnyTapThePromptFillsTwoLines) {
    TapWindow w;
    const QImage image = w.view->renderToImage();
    EXPECT_EQ(pixelAt(image, 2, 2), QColor(Qt::white));
    // 240 high: "Click Here" centred on 164, "Or Tap Any Key" on 76.
    expectInkNear(ink(image, 120, 240), centredText("Click Here", 24, 300, 164).ink, "Click Here");
    // The image is split at row 120 so each prompt line is measured by itself.
    expectInkNear(ink(image, 0, 120), centredText("Or Tap Any Key", 24, 300, 76).ink, "Or Tap Any Key");
    // With no tempo yet, the metronome stays hidden.
    EXPECT_TRUE(w.view->metronomeView()->isHidden());
}

TEST(TapViewDrawing, WhileMeasuringThePromptFollowsTheLastTap) {
    struct Case {
        const char* name;
        bool byMouse;
        const char* text;
    };
    for (const Case& c :
         {Case{"after a click", true, "Continue clicking"}, Case{"after a key", false, "Keep tapping"}}) {
        TapWindow w;
        if (c.byMouse)
            w.click();
        else
            w.key(Qt::Key_B, "b");
        // Accuracy 1 after a single tap puts the view in the measuring state, where the prompt
        // depends on whether the last tap was a click or a key.
        w.host.accuracy = 1;
        const QImage image = w.view->renderToImage();
        expectInkNear(ink(image, 0, 240), centredText(c.text, 24, 300, 120).ink, c.name);
        EXPECT_TRUE(w.view->metronomeView()->isHidden()) << c.name;
    }
}

// The prompts are the "Localizable" table's texts: a table of other words draws those words, and
// the bundle's own table holds every prompt (an entry it cannot read would fall back unseen).
TEST(TapViewDrawing, PromptsComeFromTheLocalizableTable) {
    const std::vector<std::pair<std::string, std::string>> prompts{{"Click Here", "Tap Here Now"},
                                                                   {"Or Tap Any Key", "Or Press A Key"},
                                                                   {"Continue clicking", "Click on"},
                                                                   {"Keep tapping", "Keep going"}};
    const Result<StringsTable> shipped =
        StringsTable::load(std::string(BEATWICK_SOURCE_DIR) + "/Resources/Localizable.strings");
    // The shipped table maps each prompt to itself; a key missing from it would look the same on
    // screen, so it is checked directly.
    ASSERT_TRUE(shipped);
    for (const auto& [key, other] : prompts)
        EXPECT_EQ(shipped.value().lookup(key), std::optional<std::string>(key)) << key;

    QTemporaryDir resources;
    {
        QFile table(resources.filePath("Localizable.strings"));
        ASSERT_TRUE(table.open(QIODevice::WriteOnly));
        for (const auto& [key, other] : prompts)
            table.write(("\"" + key + "\" = \"" + other + "\";\n").c_str());
    }
    const QByteArray previous = qgetenv("BEATWICK_RESOURCE_DIR");
    // Both windows, and the tap that puts one of them into measuring, are created before the
    // resource folder changes, so only rendering reads the other table.
    TapWindow before, measuring;
    measuring.key(Qt::Key_B, "b");
    measuring.host.accuracy = 1;
    qputenv("BEATWICK_RESOURCE_DIR", resources.path().toLocal8Bit());
    const QImage first = before.view->renderToImage();
    const QImage second = measuring.view->renderToImage();
    // The earlier value is put back so later tests read the shipped resources.
    qputenv("BEATWICK_RESOURCE_DIR", previous);

    expectInkNear(ink(first, 120, 240), centredText("Tap Here Now", 24, 300, 164).ink, "first line");
    expectInkNear(ink(first, 0, 120), centredText("Or Press A Key", 24, 300, 76).ink, "second line");
    expectInkNear(ink(second, 0, 240), centredText("Keep going", 24, 300, 120).ink, "measuring");
}

TEST(TapViewDrawing, AKnownTempoShowsDigitsMarksAndTheMetronomeBelow) {
    struct Case {
        const char* name;
        int bpm;
        int accuracy;
        bool check;
        bool runner;
    };
    // The default range is 178 to 185, and half of it is 89 to 92, so 90 and 180 show the runner
    // while 93 and 186 do not. At accuracy 60 neither the check nor the runner is drawn.
    const std::vector<Case> cases{
        {"settled, outside the running range", 128, 100, true, false},
        {"settled, in half the range (89 to 92)", 90, 100, true, true},
        {"settled, just above half the range", 93, 100, true, false},
        {"settled, in the range", 180, 100, true, true},
        {"settled, just above the range", 186, 100, true, false},
        {"still measuring", 180, 60, false, false},
    };
    for (const Case& c : cases) {
        TapWindow w;
        w.host.displayBPM = c.bpm;
        w.host.accuracy = c.accuracy;
        const QImage image = w.view->renderToImage();
        const std::string digits = std::to_string(c.bpm);
        const Placed placed = centredText(digits, 64, 300, 120);
        const NSRect box = placed.lineBox;
        // Digits: judged left of the check mark and above the metronome.
        expectInkNear(ink(image, int(NSMinY(box)) + 8, 240, 0, int(NSMaxX(box)) - 7), placed.ink, c.name,
                      false);

        // The check sits at the line box's top right corner, and the runner at its bottom right
        // corner, drawn at 0.6 opacity.
        const NSRect check = NSMakeRect(NSMaxX(box) - 6, NSMaxY(box) - 18, 14, 14);
        const NSRect runner = NSMakeRect(NSMaxX(box) - 4, NSMinY(box) + 8, 32, 32);
        // Comparisons start one column past the digits' ink so digit pixels cannot spoil the image
        // match.
        const int pastDigits = int(std::ceil(placed.ink.right)) + 1;
        EXPECT_EQ(showsImageAt(image, "checkmarkgray.png", check, 1.0, pastDigits), c.check) << c.name;
        EXPECT_EQ(showsImageAt(image, "runnert.png", runner, 0.6, pastDigits), c.runner) << c.name;
        if (!c.check) {
            // Without a check, the area past the digits where the check would be must be
            // completely white.
            EXPECT_FALSE(ink(image, int(NSMinY(check)), int(NSMaxY(check)), pastDigits)) << c.name;
        }

        const MetronomeView& m = *w.view->metronomeView();
        EXPECT_FALSE(m.isHidden()) << c.name;
        // The metronome is 36 px square, centred across the 300 px width at (300 − 36) / 2 = 132,
        // with its bottom 30 px below the line box, rounded.
        EXPECT_EQ(m.frame(), NSMakeRect(132, std::round(NSMinY(box) - 30), 36, 36)) << c.name;
    }
}
