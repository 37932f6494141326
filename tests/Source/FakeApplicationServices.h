// Application services for tests: defaults from maps (an absent key reads false, 0 or nothing),
// main-thread work and timers kept until the test runs them, notifications recorded, sounds from
// the test's own factories (none by default), the player's preferences from a map.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Source/ApplicationServices.h"

class FakeApplicationServices : public ApplicationServices {
public:
    class Timer : public MetronomeTimer {
    public:
        Timer(double seconds, std::function<void()> fire) : seconds(seconds), fire(std::move(fire)) {}
        ~Timer() override { *alive = false; }
        bool isValid() const override { return valid; }
        void setFireDate(double secondsFromNow) override { seconds = secondsFromNow; }
        void invalidate() override { valid = false; }

        double seconds;
        bool valid{true};
        std::function<void()> fire;
        std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    };

    FakeApplicationServices() = default;
    explicit FakeApplicationServices(std::map<std::string, bool> bools) : bools(std::move(bools)) {}

    bool boolForKey(const std::string& key) override { return bools[key]; }
    SInt64 integerForKey(const std::string& key) override { return integers[key]; }
    std::optional<std::string> stringForKey(const std::string& key) override {
        auto found = strings.find(key);
        return found == strings.end() ? std::nullopt : found->second;
    }
    void performOnMainThread(std::function<void()> work) override {
        std::lock_guard lock(mLock);
        mMainThreadWork.push_back(std::move(work));
    }
    std::unique_ptr<MetronomeTimer> scheduleTimer(double seconds, std::function<void()> fire) override {
        auto timer = std::make_unique<Timer>(seconds, std::move(fire));
        lastTimer = timer.get();
        lastTimerAlive = timer->alive;
        ++timersMade;
        return timer;
    }
    void postNotification(const std::string& name) override { notifications.push_back(name); }
    std::shared_ptr<UKSound> makeUKSound(const std::string& path) override {
        return lowLatencySounds ? lowLatencySounds(path) : nullptr;
    }
    std::shared_ptr<NSSound> makeNSSound(const std::string& path) override {
        return copySounds ? copySounds(path) : nullptr;
    }
    std::optional<PropertyList> playerPreference(const std::string& key) override {
        auto found = playerPreferences.find(key);
        return found == playerPreferences.end() ? std::nullopt : found->second;
    }

    // Fires the latest timer as the run loop would: only while it exists and is valid.
    bool fireTimer() {
        if (!lastTimerAlive || !*lastTimerAlive || !lastTimer->valid) return false;
        lastTimer->valid = false;
        std::function<void()> fire = lastTimer->fire;
        fire();
        return true;
    }
    // Runs the work posted to the main thread so far, on the calling (test) thread.
    void runMainThreadWork() {
        std::vector<std::function<void()>> work;
        {
            std::lock_guard lock(mLock);
            work.swap(mMainThreadWork);
        }
        for (auto& w : work) w();
    }

    std::map<std::string, bool> bools;
    std::map<std::string, SInt64> integers;
    std::map<std::string, std::optional<std::string>> strings;
    std::map<std::string, std::optional<PropertyList>> playerPreferences;
    std::function<std::shared_ptr<UKSound>(const std::string& path)> lowLatencySounds;
    std::function<std::shared_ptr<NSSound>(const std::string& path)> copySounds;
    std::vector<std::string> notifications;
    Timer* lastTimer{nullptr};
    std::shared_ptr<bool> lastTimerAlive;
    int timersMade{0};

private:
    std::mutex mLock;
    std::vector<std::function<void()>> mMainThreadWork;
};
