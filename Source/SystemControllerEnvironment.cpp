/*
 * Carries out the controller's system requests on the platform layer. It launches the player,
 * probes a process with an Apple event, and watches player-info and workspace notifications. It
 * also gives the active application, the date, the modifier flags, sounds and directories. Each of
 * the two observe methods first removes any earlier registration of its kind, so each holds at
 * most one, and the destructor removes both. Most other methods are single calls that return the
 * platform's result unchanged.
 */
#include "Source/SystemControllerEnvironment.h"

#include <QCoreApplication>
#include <ctime>
#include <filesystem>

#include "Source/DirectoryLocations.h"
#include "Source/PlayerBridge/PlayerLocator.h"
#include "Source/UKSound.h"
#include "network/THTTPConnection.h"
#include "network/TVersionTask.h"
#include "platform/AppKit/Application.h"
#include "platform/AppleEvents/AEBuild.h"
#include "platform/AppleEvents/AEDataModel.h"
#include "platform/AppleEvents/AEFlatten.h"
#include "platform/AppleEvents/AESend.h"
#include "platform/AudioToolbox/NSSound.h"
#include "platform/Carbon/DateEpochs.h"
#include "platform/Carbon/FileReference.h"
#include "platform/Foundation/DistributedNotificationCenter.h"
#include "platform/Foundation/Workspace.h"

namespace {

constexpr const char* kPlayerInfoNotification = "com.apple.iTunes.playerInfo";

}  // namespace

SystemControllerEnvironment::~SystemControllerEnvironment() {
    stopObservingPlayerInfo();
    stopObservingWorkspace();
}

bool SystemControllerEnvironment::launchPlayerWithPlayEvent() {
    AppleEvent play;
    // A build failure gives false before anything launches; the event carries no target data and
    // no parameters.
    if (AEBuildAppleEvent(fourCC("hook"), fourCC("Play"), typeNull, nullptr, 0, kAutoGenerateReturnID, 0,
                          &play, nullptr, "") != noErr)
        return false;
    NSWorkspaceLaunchConfiguration configuration;
    // The event travels flattened in the launch configuration, with no reply expected; the launch
    // is asynchronous and does not bring the player forward.
    configuration.appleEvent = AEFlattenEvent(play, kAENoReply, kAEDefaultTimeout);
    return NSWorkspace::sharedWorkspace().launchApplication(
        kPlayerBundleIdentifier, NSWorkspaceLaunchAsync | NSWorkspaceLaunchWithoutActivation, configuration);
}

void SystemControllerEnvironment::terminateApplication() {
    QCoreApplication::quit();
}

bool SystemControllerEnvironment::launchPlayer() {
    return NSWorkspace::sharedWorkspace().launchApplication(kPlayerBundleIdentifier, NSWorkspaceLaunchAsync,
                                                            NSWorkspaceLaunchConfiguration{});
}

bool SystemControllerEnvironment::sendProbe(pid_t processIdentifier, UInt32 ticks) {
    AppleEvent event;
    const SInt32 pid = processIdentifier;
    // The event is addressed to the process by its ID; the probe succeeds if a reply arrives
    // without error within ticks.
    OSStatus status = AEBuildAppleEvent(
        fourCC("core"), fourCC("getd"), typeKernelProcessID, &pid, sizeof pid, kAutoGenerateReturnID, 0,
        &event, nullptr, "'----':obj { form:prop, want:type(prop), seld:type(pPos), from:'null'() }");
    if (status != noErr) return true;  // a probe that cannot be built proves nothing
    AppleEvent reply;
    // Never interacts with the user, so an unresponsive process costs at most the timeout.
    return AESendMessage(&event, &reply, kAEWaitReply | kAENeverInteract, static_cast<long>(ticks)) == noErr;
}

void SystemControllerEnvironment::observePlayerInfo(std::function<void(const NSNotification&)> observer) {
    // Replacing rather than adding keeps a single observer, and the returned token is kept for
    // removal.
    stopObservingPlayerInfo();
    fPlayerInfoToken = NSDistributedNotificationCenter::defaultCenter().addObserver(
        this, kPlayerInfoNotification, std::move(observer));
}

void SystemControllerEnvironment::stopObservingPlayerInfo() {
    // Does nothing when no observer is registered, so the destructor can call it in every case.
    if (!fPlayerInfoToken) return;
    NSDistributedNotificationCenter::defaultCenter().removeObserver(*fPlayerInfoToken);
    fPlayerInfoToken.reset();
}

void SystemControllerEnvironment::observeWorkspace(
    std::function<void(const NSRunningApplication&)> launched,
    std::function<void(const NSRunningApplication&)> terminated) {
    stopObservingWorkspace();
    NSNotificationCenter& center = NSWorkspace::sharedWorkspace().notificationCenter();
    // The flag tells stopObservingWorkspace and the destructor that there is something to remove.
    fWorkspaceObserved = true;
    // Wraps each action so it runs only when the notification names an application.
    auto forward = [](std::function<void(const NSRunningApplication&)> action) {
        return [action = std::move(action)](const NSNotification& notification) {
            if (auto application = NSWorkspace::applicationFromNotification(notification))
                action(*application);
        };
    };
    center.addObserver(this, NSWorkspaceDidLaunchApplicationNotification, nullptr,
                       forward(std::move(launched)));
    center.addObserver(this, NSWorkspaceDidTerminateApplicationNotification, nullptr,
                       forward(std::move(terminated)));
}

void SystemControllerEnvironment::stopObservingWorkspace() {
    if (!fWorkspaceObserved) return;
    // Removes both observers at once, since both were registered for this.
    NSWorkspace::sharedWorkspace().notificationCenter().removeObserver(this);
    fWorkspaceObserved = false;
}

std::optional<NSRunningApplication> SystemControllerEnvironment::activeApplication() {
    const std::optional<PropertyList::Dictionary> active = NSWorkspace::sharedWorkspace().activeApplication();
    // No active application gives nullopt.
    if (!active) return std::nullopt;
    // The workspace's dictionary, read as a launch notice would carry it.
    NSNotification notice;
    notice.userInfo =
        PropertyList::Dictionary{{std::string(NSWorkspaceApplicationKey), PropertyList(*active)}};
    // A dictionary the notification parser cannot read also yields nullopt.
    return NSWorkspace::applicationFromNotification(notice);
}

SInt64 SystemControllerEnvironment::currentDate() {
    // Seconds since 1970 less kSecondsFrom1970To2001, so the count starts from that later origin.
    return static_cast<SInt64>(std::time(nullptr)) - kSecondsFrom1970To2001;
}

UInt32 SystemControllerEnvironment::currentModifierFlags() {
    return Application::sharedApplication().currentModifierFlags();
}

void SystemControllerEnvironment::checkVersion(bool userAsked) {
    // userAsked is passed through to the task along with the version page.
    TVersionTask::CheckVersion(userAsked, THTTPConnection::kBeatwickVersionPage);
}

std::shared_ptr<UKSound> SystemControllerEnvironment::makeUKSound(const std::string& path) {
    UKSound::Context context;
    // The sound's context posts notifications by name on the default center.
    context.post = [](const std::string& name) {
        NSNotificationCenter::defaultCenter().postNotificationName(name);
    };
    // Escaped, so a path holding "%" or a space names the same file once the URL is read back.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // When the absolute path cannot be formed, the path as given is used.
    return std::make_shared<UKSound>(FileURLFromPath(error ? path : absolute.string()), context);
}

std::shared_ptr<NSSound> SystemControllerEnvironment::makeNSSound(const std::string& path) {
    return NSSound::createWithContentsOfFile(path, false);
}

std::optional<std::string> SystemControllerEnvironment::applicationSupportDirectory() {
    // A temporary DirectoryLocations answers, and its nullopt passes through unchanged.
    return DirectoryLocations().applicationSupportDirectory();
}
