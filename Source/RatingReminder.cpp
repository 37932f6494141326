/*
 * Decides at each call whether to ask the user to rate the app, and shows the question as a sheet
 * on the main window. A call made while the window is hidden waits for the window's next showing
 * and then repeats itself. The visible pass counts a launch in the user defaults and consults
 * shouldAsk. The sheet's three buttons lead to handlers that record the answer in the defaults,
 * which shouldAsk reads on later calls. Callbacks hold a weak pointer to fAlive and do nothing
 * once it has expired.
 */
#include "Source/RatingReminder.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <array>
#include <utility>

#include "Source/AssignedTracks.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/UserDefaults.h"

namespace {

// User-defaults keys: the launch count, the date of the last "remind me", whether the user ever
// chose to rate, and the versions rated or declined.
constexpr const char* kLaunchNumKey = "LaunchNum";
constexpr const char* kLastReminderKey = "RatedLastReminder";
constexpr const char* kHaveThankedKey = "HaveThanked";
constexpr const char* kVersionRatedKey = "RatedVersionRated";
constexpr const char* kVersionDeclinedKey = "RatedVersionDeclined";

std::string localized(const char* key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

// Calls back once when the window it watches is shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher(Window& window, std::function<void()> shown) : fShown(std::move(shown)) {
        window.installEventFilter(this);
    }
    // Clearing fShown with std::exchange makes the callback run at most once; returning false lets
    // the show event through.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show && fShown) std::exchange(fShown, {})();
        return false;
    }

private:
    std::function<void()> fShown;
};

}  // namespace

RatingReminder::RatingReminder(Services services) : fServices(std::move(services)) {}

RatingReminder::~RatingReminder() = default;

// With no mainWindow service or no window, nothing is counted or asked.
void RatingReminder::thanksABunch() {
    Window* window = fServices.mainWindow ? fServices.mainWindow() : nullptr;
    if (!window) return;
    if (!window->isVisible()) {
        waitForWindow(*window);
        return;
    }
    NSUserDefaults& defaults = fServices.defaults;
    defaults.setInteger(defaults.integerForKey(kLaunchNumKey) + 1, kLaunchNumKey);
    if (!shouldAsk()) return;

    NSAlert alert;
    alert.alertStyle = NSAlertStyle::Informational;
    alert.messageText = localized("Please rate Beatwick on the Mac App Store!");
    // Button order matters: rateItSheetClosed maps the first, second and third button returns to
    // rate, decline and remind.
    for (const char* button : {"Rate It Now", "No, Thanks", "Remind Me Later"})
        alert.addButtonWithTitle(localized(button));
    alert.beginSheetModalForWindow(window, [this, alive = std::weak_ptr<int>(fAlive)](NSModalResponse code) {
        if (!alive.expired()) rateItSheetClosed(code);
    });
}

void RatingReminder::waitForWindow(Window& window) {
    // Waits for the window's showing rather than looking again and again.
    if (fWaiting) return;
    fWaiting = std::make_unique<ShowWatcher>(window, [this, alive = std::weak_ptr<int>(fAlive)] {
        // After the show itself, so the sheet has a shown window to go on.
        QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
            if (alive.expired()) return;
            // The watcher is destroyed here, from the timer, not inside its own event filter.
            fWaiting.reset();
            thanksABunch();
        });
    });
}

bool RatingReminder::shouldAsk() const {
    const NSUserDefaults& defaults = fServices.defaults;
    for (const char* answered : {kVersionRatedKey, kVersionDeclinedKey})
        if (defaults.stringForKey(answered) == fServices.version) return false;
    if (defaults.integerForKey(kLaunchNumKey) < kCountsBeforeAsking) return false;
    const SInt64 last = defaults.integerForKey(kLastReminderKey);
    // Example: after choosing "remind me" at date D, this returns false until currentDate()
    // reaches D + kReminderInterval; a stored date of 0 means no reminder was set.
    if (last != 0 && fServices.currentDate() < last + kReminderInterval) return false;
    // Until the user has chosen to rate, and while track keeping is on, enough assigned tracks are
    // needed as well; a missing count service counts as too few.
    if (!defaults.boolForKey(kHaveThankedKey) && defaults.boolForKey(AssignedTracks::kKeepTrackKey) &&
        (!fServices.assignedTrackCount || fServices.assignedTrackCount() < kAssignedTracksBeforeAsking))
        return false;
    return true;
}

void RatingReminder::rateItSheetClosed(NSModalResponse returnCode) {
    struct Answer {
        NSModalResponse code;
        void (RatingReminder::*handler)();
    };
    static constexpr std::array<Answer, 3> kAnswers{
        {{NSAlertFirstButtonReturn, &RatingReminder::thankYouEndSheet},
         {NSAlertSecondButtonReturn, &RatingReminder::noThanksEndSheet},
         {NSAlertThirdButtonReturn, &RatingReminder::remindMeEndSheet}}};
    // A return code that matches no button runs no handler.
    for (const Answer& answer : kAnswers)
        if (answer.code == returnCode) (this->*answer.handler)();
}

void RatingReminder::thankYouEndSheet() {
    // HaveThanked lifts the assigned-track condition for good, and the stored version stops
    // further asks until the version changes.
    fServices.defaults.setBool(true, kHaveThankedKey);
    fServices.defaults.setObject(PropertyList(fServices.version), kVersionRatedKey);
    if (fServices.linkAppStore) fServices.linkAppStore();
}

void RatingReminder::noThanksEndSheet() {
    // Only a different version string lets shouldAsk return true again.
    fServices.defaults.setObject(PropertyList(fServices.version), kVersionDeclinedKey);
}

void RatingReminder::remindMeEndSheet() {
    // Starts the reminder interval from now.
    fServices.defaults.setInteger(fServices.currentDate(), kLastReminderKey);
}
