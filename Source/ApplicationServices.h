// What the tempo units (the metronome, the click sounds, the main window's settings, the player
// commands and the no-tempo notifier) ask of the application around them: the user defaults,
// each value read when asked; work and one-shot timers on the main thread; the notification
// centre; sounds made from files; the player's own preferences. The controller makes the
// application's and hands it to each by reference; tests hand in their own. Main thread only,
// except where a member says otherwise.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Source/DefaultsReader.h"
#include "platform/Foundation/PropertyList.h"

class ControllerEnvironment;
class NSSound;
class NSUserDefaults;
class PreferencesStore;
class UKSound;

// A one-shot timer on the main run loop. Destroying the handle cancels the timer.
class MetronomeTimer {
public:
    virtual ~MetronomeTimer() = default;
    // Not yet fired and not cancelled.
    virtual bool isValid() const = 0;
    virtual void setFireDate(double secondsFromNow) = 0;
    virtual void invalidate() = 0;
};

class ApplicationServices : public DefaultsReader {
public:
    // Runs work on the main thread later, without waiting for it. Any thread: the metronome's
    // driver asks for its pendulum so.
    virtual void performOnMainThread(std::function<void()> work) = 0;
    // A one-shot timer firing `fire` on the main thread after `seconds`, also while the mouse
    // button is held or a menu is open.
    virtual std::unique_ptr<MetronomeTimer> scheduleTimer(double seconds, std::function<void()> fire) = 0;
    // Posts the named notification, object nil, on the default centre.
    virtual void postNotification(const std::string& name) = 0;
    // The sound of the file at path, or null when there is none to play.
    virtual std::shared_ptr<UKSound> makeUKSound(const std::string& path) = 0;
    virtual std::shared_ptr<NSSound> makeNSSound(const std::string& path) = 0;
    // A value of the player's own preferences (its bundle identifier's domain), or nullopt.
    virtual std::optional<PropertyList> playerPreference(const std::string& key) = 0;
};

// The application's: its user defaults and preference store, the sounds of the controller's
// environment, the current scheduler's main thread and timers, the default notification centre.
class SystemApplicationServices final : public ApplicationServices {
public:
    SystemApplicationServices(const SystemApplicationServices&) = delete;
    SystemApplicationServices& operator=(const SystemApplicationServices&) = delete;

    // None is owned; all must outlive the services.
    SystemApplicationServices(NSUserDefaults& defaults, PreferencesStore& preferences,
                              ControllerEnvironment& environment);

    bool boolForKey(const std::string& key) override;
    SInt64 integerForKey(const std::string& key) override;
    std::optional<std::string> stringForKey(const std::string& key) override;
    void performOnMainThread(std::function<void()> work) override;
    std::unique_ptr<MetronomeTimer> scheduleTimer(double seconds, std::function<void()> fire) override;
    void postNotification(const std::string& name) override;
    std::shared_ptr<UKSound> makeUKSound(const std::string& path) override;
    std::shared_ptr<NSSound> makeNSSound(const std::string& path) override;
    std::optional<PropertyList> playerPreference(const std::string& key) override;

private:
    NSUserDefaults& fDefaults;
    PreferencesStore& fPreferences;
    ControllerEnvironment& fEnvironment;
};
