/*
 * Implements the application services by forwarding each call. Defaults reads go to
 * NSUserDefaults, sounds to the controller environment, player preferences to the preference store
 * under the player's bundle identifier, main-thread work to the current scheduler's post and
 * notifications to the default centre. Timers are wrapped in RunLoopTimer, so the lifetime of the
 * returned handle bounds the timer.
 */
#include "Source/ApplicationServices.h"

#include "Source/ControllerEnvironment.h"
#include "Source/PlayerBridge/PlayerLocator.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/Preferences.h"
#include "platform/Foundation/Scheduler.h"
#include "platform/Foundation/Timer.h"
#include "platform/Foundation/UserDefaults.h"

namespace {

// A timer on the run loop; destroying it cancels it.
class RunLoopTimer : public MetronomeTimer {
public:
    // The NSTimer passed to the callback is ignored; only fire runs.
    RunLoopTimer(double seconds, std::function<void()> fire)
        : mTimer(NSTimer::scheduledTimerWithTimeInterval(seconds,
                                                         [fire = std::move(fire)](NSTimer&) { fire(); })) {}
    // Invalidating on destruction means fire never runs once the handle is gone.
    ~RunLoopTimer() override { mTimer->invalidate(); }
    bool isValid() const override { return mTimer->isValid(); }
    void setFireDate(double secondsFromNow) override {
        // Seconds become milliseconds past the scheduler's current time, truncated, e.g. 1.5 gives
        // now + 1500.
        mTimer->setFireDate(Scheduler::current().now() + static_cast<int64_t>(secondsFromNow * 1000.0));
    }
    void invalidate() override { mTimer->invalidate(); }

private:
    std::shared_ptr<NSTimer> mTimer;
};

}  // namespace

SystemApplicationServices::SystemApplicationServices(NSUserDefaults& defaults, PreferencesStore& preferences,
                                                     ControllerEnvironment& environment)
    : fDefaults(defaults), fPreferences(preferences), fEnvironment(environment) {}

bool SystemApplicationServices::boolForKey(const std::string& key) {
    return fDefaults.boolForKey(key);
}
SInt64 SystemApplicationServices::integerForKey(const std::string& key) {
    return fDefaults.integerForKey(key);
}
std::optional<std::string> SystemApplicationServices::stringForKey(const std::string& key) {
    return fDefaults.stringForKey(key);
}

void SystemApplicationServices::performOnMainThread(std::function<void()> work) {
    // Queued, not awaited: work runs later even when this is called on the main thread.
    Scheduler::current().post(std::move(work));
}

std::unique_ptr<MetronomeTimer> SystemApplicationServices::scheduleTimer(double seconds,
                                                                         std::function<void()> fire) {
    return std::make_unique<RunLoopTimer>(seconds, std::move(fire));
}

void SystemApplicationServices::postNotification(const std::string& name) {
    NSNotificationCenter::defaultCenter().postNotificationName(name);
}

std::shared_ptr<UKSound> SystemApplicationServices::makeUKSound(const std::string& path) {
    return fEnvironment.makeUKSound(path);
}
std::shared_ptr<NSSound> SystemApplicationServices::makeNSSound(const std::string& path) {
    return fEnvironment.makeNSSound(path);
}

std::optional<PropertyList> SystemApplicationServices::playerPreference(const std::string& key) {
    return fPreferences.copyValue(key, kPlayerBundleIdentifier);
}
