// The real player-standin process on this test's private bus, reached through the bridge,
// the bus transport, the workspace and the distributed notifications.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <functional>
#include <set>

#include "BusTestSupport.h"
#include "Source/PlayerBridge/PBTrack.h"
#include "Source/PlayerBridge/PlayerBridge.h"
#include "Source/PlayerBridge/PlayerLocator.h"
#include "platform/AppleEvents/AEBuild.h"
#include "platform/AppleEvents/AESend.h"
#include "platform/AppleEvents/DBusTransport.h"
#include "platform/Foundation/ApplicationRegistry.h"
#include "platform/Foundation/BusRunningApplications.h"
#include "platform/Foundation/DistributedNotificationCenter.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/SessionBus.h"
#include "platform/Foundation/Workspace.h"

namespace {

const char* const kStandIn = BEATWICK_BINARY_DIR "/player-standin";

// Runs `player-standin --ctl ...` and answers what it printed.
QString control(const QStringList& arguments) {
    // QProcess is local, so each call runs and waits for its own short-lived control process.
    QProcess process;
    process.start(QString::fromLatin1(kStandIn), QStringList{"--ctl"} + arguments);
    // The checks are non-fatal EXPECTs tagged with the arguments, so a hung or failed control
    // command is reported and the test goes on with whatever output there was.
    EXPECT_TRUE(process.waitForFinished(15000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString();
    // Trimmed so that the trailing newline of the printed line does not reach comparisons such as
    // the track name.
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The BPM the library file on disk holds for the track, or -1.
int64_t bpmOnDisk(SInt64 persistentId) {
    // The library file sits under the bus test's private home, so the player's writes land there
    // and not in a real library.
    const std::string path = BusTestHome() + "/Music/iTunes/iTunes Music Library.xml";
    const Result<PropertyList> plist = PropertyListSerialization::propertyListWithContentsOfFile(path);
    // -1 covers an unreadable or missing file, which the BPM poll simply retries.
    if (!plist) return -1;
    const PropertyList* tracks = plist.value().objectForKey("Tracks");
    if (!tracks || !tracks->dictionary()) return -1;
    char id[17];
    // Persistent IDs are matched as 16 zero-padded uppercase hex digits; for example, 255 becomes
    // "00000000000000FF".
    std::snprintf(id, sizeof id, "%016llX", static_cast<unsigned long long>(persistentId));
    for (const auto& [key, track] : *tracks->dictionary()) {
        const PropertyList* persistent = track.objectForKey("Persistent ID");
        if (persistent && persistent->string() && *persistent->string() == id) {
            const PropertyList* bpm = track.objectForKey("BPM");
            // A matching track without a BPM key answers 0, while a non-integer BPM answers -1, so
            // neither equals a set value.
            return bpm ? bpm->integer().value_or(-1) : 0;
        }
    }
    return -1;
}

class PlayerStandIn : public testing::Test {
protected:
    void SetUp() override {
        ApplicationRegistry::shared().registerApplication("com.apple.iTunes", kStandIn, "iTunes");
        NSWorkspace::sharedWorkspace();  // observing name changes before the player starts
        ASSERT_TRUE(launch());
    }

    void TearDown() override {
        const SInt32 pid = PBRunningPlayerProcessID();
        // A pid of 0 means no player is seen, as after a test that already quit it without
        // relaunching.
        if (pid == 0) return;
        NSRunningApplication{"com.apple.iTunes", pid, ""}.terminate();
        // The polite terminate comes first; SIGTERM is sent only if the player is still seen after
        // WaitFor gives up.
        if (!WaitFor([] { return PBRunningPlayerProcessID() == 0; })) kill(pid, SIGTERM);
    }

    bool launch() {
        if (!NSWorkspace::sharedWorkspace().launchApplication("com.apple.iTunes")) return false;
        // Fails either when the launch request is refused or when the bridge never sees a player
        // process.
        return WaitFor([] { return PBRunningPlayerProcessID() != 0; });
    }

    std::shared_ptr<DBusTransport> fTransport = std::make_shared<DBusTransport>();
    // Built from fTransport, so fTransport must stay declared above it, because members are
    // initialised in declaration order.
    ScopedAETransport fScopedTransport{fTransport};
    ScopedRunningApplicationSource fSource{std::make_shared<BusRunningApplications>()};
};

TEST_F(PlayerStandIn, BridgeReadsTheCurrentTrackAndItsBpmReachesTheLibraryFile) {
    control({"play"});
    // The state line is tab-separated, and its second field is the name the player gives its
    // current track.
    const QStringList state = control({"state"}).split('\t');
    ASSERT_GE(state.size(), 2);
    const std::shared_ptr<PBTrack> track = PlayerBridge::sharedInstance().currentTrack();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->name(), state[1].toStdString()) << "the track the player itself names";
    const SInt64 id = track->persistentId();
    ASSERT_GT(id, 0);
    // The transport records the time-out of the last request it carried, here the bridge's own.
    EXPECT_EQ(fTransport->lastTimeoutMilliseconds(), 2000) << "the bridge's 2-second time-out";

    track->setBpm(123);
    // Read back at once through the bridge; the file on disk is written later, hence the poll
    // below.
    EXPECT_EQ(track->bpm(), 123);
    // The message calls bpmOnDisk again, so it shows the value seen when the check failed.
    EXPECT_TRUE(WaitFor([&] { return bpmOnDisk(id) == 123; })) << "BPM on disk: " << bpmOnDisk(id);
}

TEST_F(PlayerStandIn, PlayerInfoAfterNextReachesAnObserverWithEveryKey) {
    std::vector<NSNotification> seen;
    // Only its address is used, as the key under which the observer is added and removed.
    int owner = 0;
    NSDistributedNotificationCenter::defaultCenter().addObserver(
        &owner, "com.apple.iTunes.playerInfo", [&](const NSNotification& n) { seen.push_back(n); });
    control({"play"});
    ASSERT_TRUE(WaitFor([&] { return !seen.empty(); }));
    // Counted after play's notice has arrived, so a larger count can only come from next.
    const size_t before = seen.size();
    control({"next"});
    ASSERT_TRUE(WaitFor([&] { return seen.size() > before; }));
    NSDistributedNotificationCenter::defaultCenter().removeObserver(&owner);

    // The front is play's notice and the back is next's, whose IDs must differ.
    const NSNotification& first = seen.front();
    const NSNotification& next = seen.back();
    ASSERT_TRUE(first.userInfo && next.userInfo);
    for (const char* key :
         {"PersistentID", "Player State", "Name", "Artist", "Album", "Genre", "Track Number"})
        EXPECT_TRUE(next.userInfo->count(key)) << key;
    EXPECT_TRUE(next.userInfo->count("Location") || next.userInfo->count("Store URL"));
    if (const auto location = next.userInfo->find("Location"); location != next.userInfo->end()) {
        EXPECT_EQ(location->second.string()->rfind("file:///", 0), 0u) << *location->second.string();
    }
    EXPECT_EQ(*next.userInfo->at("Player State").string(), "Playing");
    EXPECT_NE(next.userInfo->at("PersistentID").integer(), first.userInfo->at("PersistentID").integer());
}

TEST_F(PlayerStandIn, QuitIsNoticedRequestsFailSoftlyAndARelaunchIsReached) {
    std::vector<NSRunningApplication> terminated;
    int owner = 0;
    NSWorkspace::sharedWorkspace().notificationCenter().addObserver(
        &owner, NSWorkspaceDidTerminateApplicationNotification, nullptr, [&](const NSNotification& n) {
            if (auto app = NSWorkspace::applicationFromNotification(n)) terminated.push_back(*app);
        });
    control({"play"});
    const std::shared_ptr<PBTrack> before = PlayerBridge::sharedInstance().currentTrack();
    ASSERT_TRUE(before);
    const SInt32 first = PBRunningPlayerProcessID();
    ASSERT_TRUE(NSRunningApplication::runningApplicationWithProcessIdentifier(first)->terminate());
    ASSERT_TRUE(WaitFor([&] { return !terminated.empty(); }));
    NSWorkspace::sharedWorkspace().notificationCenter().removeObserver(&owner);
    EXPECT_EQ(terminated[0].bundleIdentifier, "com.apple.iTunes");
    EXPECT_EQ(terminated[0].processIdentifier, first);

    // Right after the termination notice, the bridge no longer reports a player process or a
    // track.
    EXPECT_EQ(PBRunningPlayerProcessID(), 0);
    EXPECT_FALSE(PlayerBridge::sharedInstance().currentTrack());
    // A track object taken before the quit answers a null name and a BPM of -1 instead of failing.
    EXPECT_FALSE(before->name()) << "a track of the player that quit";
    EXPECT_EQ(before->bpm(), -1);

    ASSERT_TRUE(launch());
    const SInt32 second = PBRunningPlayerProcessID();
    EXPECT_NE(second, first);
    control({"play"});
    const std::shared_ptr<PBTrack> track = PlayerBridge::sharedInstance().currentTrack();
    ASSERT_TRUE(track) << "the new process is reached";
    EXPECT_TRUE(track->name());
}

// Waits for a condition of another process without running the event loop, so that no bus
// signal reaches this process's observers meanwhile.
bool WaitWithoutEvents(const std::function<bool()>& condition) {
    // At 5 ms a try, this gives the condition at least about 15 seconds.
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        QThread::msleep(5);
    }
    return false;
}

bool playerNameOwned() {
    const QDBusMessage reply =
        SessionBus::askDaemon(SessionBus::connection(), "NameHasOwner", {QStringLiteral("com.apple.iTunes")});
    // A reply without arguments, such as an error, counts as not owned.
    return !reply.arguments().isEmpty() && reply.arguments().constFirst().toBool();
}

TEST_F(PlayerStandIn, WarmRequestsAskTheDaemonNothingAndARestartedPlayerIsReached) {
    // Builds a get-data event for the volume property, addressed by the given type, and waits 120
    // ticks of 1/60 s, which is 2 seconds.
    auto send = [](DescType addressType, UInt32 address) {
        AppleEvent event;
        const AEDesc none;
        EXPECT_EQ(
            AEBuildAppleEvent(kCoreEventClass, kAEGetData, addressType, &address, sizeof address,
                              kAutoGenerateReturnID, kAnyTransactionID, &event, nullptr,
                              "'----':obj { form:prop, want:type(prop), seld:type(pVol), from:@ }", &none),
            noErr);
        AppleEvent reply;
        return AESendMessage(&event, &reply, kAEWaitReply | kAENeverInteract, 120);
    };
    control({"play"});
    const auto first = static_cast<UInt32>(PBRunningPlayerProcessID());
    // This first request by process fills the table that the warm cases below rely on.
    ASSERT_EQ(send(typeKernelProcessID, first), noErr);
    struct Case {
        const char* name;
        DescType addressType;
        UInt32 address;
    } const warm[] = {{"by process", typeKernelProcessID, first},
                      {"by signature", typeApplSignature, fourCC("hook")}};
    for (const Case& c : warm) {
        const uint64_t before = SessionBus::daemonCalls();
        EXPECT_EQ(send(c.addressType, c.address), noErr) << c.name;
        // An unchanged count shows that the request was resolved without asking the daemon.
        EXPECT_EQ(SessionBus::daemonCalls(), before) << c.name;
    }
    const uint64_t beforeBridge = SessionBus::daemonCalls();
    const std::shared_ptr<PBTrack> track = PlayerBridge::sharedInstance().currentTrack();
    ASSERT_TRUE(track);
    EXPECT_TRUE(track->name());
    EXPECT_EQ(SessionBus::daemonCalls(), beforeBridge) << "the bridge finds the player in the table too";

    // The player goes and a new one takes its name while this process hears nothing of it: the
    // table still names the old owner.
    ASSERT_EQ(kill(static_cast<pid_t>(first), SIGTERM), 0);
    // kill with signal 0 fails once the old process is gone; no events run, so no owner change is
    // heard.
    ASSERT_TRUE(WaitWithoutEvents([&] { return kill(static_cast<pid_t>(first), 0) != 0; }));
    ASSERT_TRUE(NSWorkspace::sharedWorkspace().launchApplication("com.apple.iTunes"));
    // Polls the daemon directly, because this process's own table still names the old owner.
    ASSERT_TRUE(WaitWithoutEvents(playerNameOwned));
    EXPECT_EQ(send(typeApplSignature, fourCC("hook")), noErr) << "the new player is reached";

    // Once the changes are in, the new player is reached by its process as the old one was.
    ASSERT_TRUE(WaitFor([&] {
        const SInt32 pid = PBRunningPlayerProcessID();
        return pid != 0 && pid != static_cast<SInt32>(first);
    }));
    const auto second = static_cast<UInt32>(PBRunningPlayerProcessID());
    // The first request to the new process may still ask the daemon; the second, checked below,
    // must not.
    ASSERT_EQ(send(typeKernelProcessID, second), noErr);
    const uint64_t before = SessionBus::daemonCalls();
    EXPECT_EQ(send(typeKernelProcessID, second), noErr);
    EXPECT_EQ(SessionBus::daemonCalls(), before);
}

TEST_F(PlayerStandIn, LateAnswerTimesOutAndTheNextRequestIsAnswered) {
    const SInt32 pid = PBRunningPlayerProcessID();
    auto request = [pid](long ticks) {
        AppleEvent event;
        const AEDesc none;
        EXPECT_EQ(
            AEBuildAppleEvent(kCoreEventClass, kAEGetData, typeKernelProcessID, &pid, sizeof pid,
                              kAutoGenerateReturnID, kAnyTransactionID, &event, nullptr,
                              "'----':obj { form:prop, want:type(prop), seld:type(pPos), from:@ }", &none),
            noErr);
        AppleEvent reply;
        return AESendMessage(&event, &reply, kAEWaitReply | kAENeverInteract, ticks);
    };
    // The player is told to hold its answers for 3000 ms, longer than the 2-second request below.
    control({"delay", "3000"});
    QElapsedTimer elapsed;
    elapsed.start();
    // 120 ticks is 2000 ms, which the transport records below.
    EXPECT_EQ(request(120), errAETimeout);
    EXPECT_EQ(fTransport->lastTimeoutMilliseconds(), 2000);
    // 1200 ticks is 20 seconds, enough for the late reply to be dropped and this one to be
    // answered.
    EXPECT_EQ(request(1200), noErr) << "answered once the late reply has gone";
    EXPECT_LT(elapsed.elapsed(), 60000);
}

}  // namespace
