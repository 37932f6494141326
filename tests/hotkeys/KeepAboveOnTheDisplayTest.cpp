// "Keep the window above other windows" toggled from the Preferences window on a real X server
// with openbox, the toggles typed by another client: the main window keeps its native window,
// openbox keeps it above the others or lets it go, and every key typed after a toggle stays with
// the Preferences window; none reaches the main window's view, which never becomes active.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <string>

#include "Source/MainWindowSettings.h"
#include "Source/MainWindowSettingsHost.h"
#include "Source/Preferences/PrefsController.h"
#include "Source/Preferences/PrefsWindow.h"
#include "Source/RatingView.h"
#include "Source/TapView.h"
#include "XTestClient.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/GlobalHotKeys.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/ActiveWindow.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/Preferences.h"
#include "platform/Foundation/UserDefaults.h"
#include "tests/Source/FakeApplicationServices.h"
#include "tests/platform/AppKitX11/WindowManagerClient.h"
#include "tests/support/Openbox.h"
#include "tests/support/PumpUntil.h"

namespace {

namespace fs = std::filesystem;

// A view that takes the keys it is given, as the tap area does.
struct KeyTakingView : View {
    using View::View;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const NSEvent&) override { ++keys; }
    int keys{0};
};

// Counts presses of F12, which no window takes: wherever it goes, it tells that the keys typed
// before it have been handled, as X delivers one client's keys in order.
struct MarkerCounter : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once per press: at the native window, before it reaches any widget.
        if (event->type() == QEvent::KeyPress && qobject_cast<QWindow*>(watched) &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12)
            ++presses;
        return false;
    }
    int presses{0};
};

// The X window: the widget's own id goes stale when Qt makes the native window anew.
unsigned long xid(const QWidget& window) {
    return window.windowHandle()->winId();
}

// The settings as the Preferences window stores them.
struct DefaultsServices : FakeApplicationServices {
    explicit DefaultsServices(NSUserDefaults& defaults) : defaults(defaults) {}
    bool boolForKey(const std::string& key) override { return defaults.boolForKey(key); }
    SInt64 integerForKey(const std::string& key) override { return defaults.integerForKey(key); }
    std::optional<std::string> stringForKey(const std::string& key) override {
        return defaults.stringForKey(key);
    }
    NSUserDefaults& defaults;
};

// The main window with its settings, and the Preferences window whose General pane changes them;
// a change reaches the main window as the Controller passes it on.
struct KeepAboveOnTheDisplay : ::testing::Test, MainWindowSettingsHost {
    void SetUp() override {
        if (!GlobalHotKeysAvailable()) GTEST_SKIP() << "no X display";
        if (!Openbox::available()) GTEST_SKIP() << "no openbox";
        openbox = std::make_unique<Openbox>();
        ASSERT_TRUE(openbox->waitUntilReady());
        manager = std::make_unique<WindowManagerClient>(qEnvironmentVariable("DISPLAY").toStdString());
        ASSERT_TRUE(manager->ready());
        folder = fs::temp_directory_path() / ("keep-above-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        store = std::make_unique<PreferencesStore>(folder.string());
        defaults = std::make_unique<NSUserDefaults>(*store, "com.orvo.Beatwick");
        services = std::make_unique<DefaultsServices>(*defaults);

        main = std::make_unique<Window>(NSMakeSize(200, 140));
        main->setTitle("Beatwick");
        View* content = main->contentView();
        view = new KeyTakingView(NSMakeRect(0, 40, 200, 100), content);
        settings = std::make_unique<MainWindowSettings>(
            *this, *services,
            MainWindowSettings::Outlets{*main, *new RatingView(NSMakeRect(0, 0, 40, 10), content),
                                        *new TapView(NSMakeRect(40, 0, 40, 30), content),
                                        *new Button(NSMakeRect(80, 0, 20, 20), content),
                                        *new Button(NSMakeRect(100, 0, 20, 20), content),
                                        *new Button(NSMakeRect(120, 0, 20, 20), content)});
        prefs = std::make_unique<PrefsController>(*defaults);
        NSNotificationCenter::defaultCenter().addObserver(
            this, "WindowStyleChanged", nullptr, [this](const NSNotification&) {
                settings->windowStyleChanged();
                const bool floating = main->level() > NSNormalWindowLevel;
                prefs->window().setTransientFor(floating ? main.get() : nullptr);
            });
        qApp->installEventFilter(&marker);

        main->move(0, 0);
        main->show();
        ASSERT_TRUE(pumpUntil([this] { return isActive(*main); })) << "openbox activates it";
        ASSERT_TRUE(main->makeFirstResponder(view));
        ASSERT_TRUE(keys.ready());
    }
    void TearDown() override {
        qApp->removeEventFilter(&marker);
        NSNotificationCenter::defaultCenter().removeObserver(this);
        prefs.reset();
        settings.reset();
        main.reset();
        manager.reset();
        openbox.reset();
        if (!folder.empty()) fs::remove_all(folder);
    }

    bool metronomeIsPlaying() override { return false; }

    // This process and the window manager agree that the window is the active one.
    bool isActive(const QWidget& window) const {
        return window.isActiveWindow() && manager->activeWindow() == xid(window);
    }
    // Types the key, then the marker; returns once the application has handled both.
    void type(const std::string& key) {
        const int before = marker.presses;
        keys.tap(key);
        keys.tap("F12");
        ASSERT_TRUE(pumpUntil([&] { return marker.presses > before; })) << "the marker key never came";
    }

    std::unique_ptr<Openbox> openbox;
    std::unique_ptr<WindowManagerClient> manager;
    fs::path folder;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<NSUserDefaults> defaults;
    std::unique_ptr<DefaultsServices> services;
    std::unique_ptr<Window> main;
    KeyTakingView* view{nullptr};
    std::unique_ptr<MainWindowSettings> settings;
    std::unique_ptr<PrefsController> prefs;
    MarkerCounter marker;
    XTestClient keys;
};

}  // namespace

TEST_F(KeepAboveOnTheDisplay, TogglesFromPreferencesLeaveTheKeysWithPreferences) {
    prefs->setPrefView(PrefsController::kGeneralIdentifier);
    prefs->showWindow();
    PrefsWindow& preferences = prefs->window();
    ASSERT_TRUE(pumpUntil([&] { return isActive(preferences); }));
    auto* box = qobject_cast<QCheckBox*>(prefs->controlForKey("MakeFloatingWindow"));
    ASSERT_NE(box, nullptr);
    // As Tab brings it there.
    box->setFocus(Qt::TabFocusReason);
    const unsigned long mainWindow = xid(*main);

    for (int toggle = 1; toggle <= 8; ++toggle) {
        const bool on = toggle % 2 == 1;
        type("space");
        ASSERT_EQ(defaults->boolForKey("MakeFloatingWindow"), on)
            << "toggle " << toggle << " reached the box";
        EXPECT_EQ(main->level() > NSNormalWindowLevel, on) << "toggle " << toggle;
        EXPECT_EQ(xid(*main), mainWindow) << "toggle " << toggle << " made the main window anew";
        // The window manager has heard of the toggle; had the main window been mapped anew, it
        // would have activated it by now.
        EXPECT_TRUE(pumpUntil([&] {
            return manager->isViewable(xid(*main)) && manager->isKeptAbove(xid(*main)) == on;
        })) << "toggle "
            << toggle;
        EXPECT_TRUE(isActive(preferences)) << "toggle " << toggle;
        EXPECT_EQ(ActiveWindowID(), std::optional<XWindowID>(xid(preferences))) << "toggle " << toggle;
        EXPECT_EQ(view->keys, 0) << "toggle " << toggle << ": a key reached the main window";
        if (HasFailure()) break;
    }
    type("a");
    EXPECT_EQ(view->keys, 0);
    EXPECT_FALSE(defaults->boolForKey("MakeFloatingWindow"));
}
