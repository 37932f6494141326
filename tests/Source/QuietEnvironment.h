// A controller's environment in which nothing happens by itself: the player answers every probe,
// no window or application is active, the clock stands still and no sound is made. A test posts
// the player's notices through `playerInfo` and chooses the Application Support folder.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Source/ControllerEnvironment.h"

struct QuietEnvironment : ControllerEnvironment {
    std::function<void(const NSNotification&)> playerInfo;
    std::string supportFolder;
    bool launchSucceeds{true};

    bool launchPlayerWithPlayEvent() override { return launchSucceeds; }
    bool launchPlayer() override { return launchSucceeds; }
    bool probePlayer(pid_t, UInt32) override { return true; }
    void observePlayerInfo(std::function<void(const NSNotification&)> observer) override {
        playerInfo = std::move(observer);
    }
    void stopObservingPlayerInfo() override { playerInfo = nullptr; }
    void observeWorkspace(std::function<void(const NSRunningApplication&)>,
                          std::function<void(const NSRunningApplication&)>) override {}
    void stopObservingWorkspace() override {}
    std::optional<NSRunningApplication> activeApplication() override { return std::nullopt; }
    std::optional<XWindowID> activeWindow() override { return std::nullopt; }
    bool windowExists(XWindowID) override { return false; }
    bool activateWindow(XWindowID) override { return false; }
    SInt64 currentDate() override { return 1'000'000'000; }
    UInt32 currentModifierFlags() override { return 0; }
    void checkVersion(bool) override {}
    std::shared_ptr<UKSound> makeUKSound(const std::string&) override { return nullptr; }
    std::shared_ptr<NSSound> makeNSSound(const std::string&) override { return nullptr; }
    std::optional<std::string> applicationSupportDirectory() override { return supportFolder; }
    void terminateApplication() override {}
};
