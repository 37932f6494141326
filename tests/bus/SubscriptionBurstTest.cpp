// A burst of notices larger than the bus library lets a connection hold unread: the
// subscription connection must go on reading afterwards, so that later notices and name-owner
// changes (a player quitting and starting) still arrive, in the order sent. The test lowers the
// library's incoming limit of the subscription connection so that a small burst passes it.
// A burst of notices under names nobody observes leaves nothing waiting for the main thread.
#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "platform/Foundation/DistributedNotificationCenter.h"
#include "platform/Foundation/SessionBus.h"
#include "platform/Foundation/Workspace.h"

namespace {

constexpr long kIncomingLimit = 256 * 1024;
constexpr int64_t kBurst = 2000;  // of about 1 kB each: eight times the limit

// Lowers the subscription connection's incoming limit for the test, and puts it back.
class LoweredIncomingLimit {
public:
    LoweredIncomingLimit(const LoweredIncomingLimit&) = delete;
    LoweredIncomingLimit& operator=(const LoweredIncomingLimit&) = delete;

    LoweredIncomingLimit()
        : fConnection(static_cast<DBusConnection*>(SessionBus::subscriptionConnection().internalPointer())) {
        if (!fConnection) return;
        fOriginal = dbus_connection_get_max_received_size(fConnection);
        dbus_connection_set_max_received_size(fConnection, kIncomingLimit);
    }
    ~LoweredIncomingLimit() {
        if (fConnection) dbus_connection_set_max_received_size(fConnection, fOriginal);
    }
    bool lowered() const { return fConnection != nullptr; }

private:
    DBusConnection* fConnection;
    long fOriginal{0};
};

// Waits until the daemon has routed what this process sent on its shared connection, so that
// what another connection does next comes after it.
void routed() {
    SessionBus::askDaemon(SessionBus::connection(), "GetId", {});
}

// Returns once the subscription connection's thread has taken in every signal the daemon routed
// to this process before: a new subscription is confirmed on that thread after them.
void takenInOnTheBusThread() {
    const NSDistributedNotificationCenter probe;
}

QDBusMessage notice(const QString& name, const QByteArray& userInfo) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kDistributedNotificationsPath),
                                                     QString::fromLatin1(kDistributedNotificationsInterface),
                                                     QStringLiteral("Posted"));
    signal << name << QStringLiteral("sender") << userInfo;
    return signal;
}

// Another application posts, while the main thread is busy, notices each under a name of its
// own and then one of the observed name: what waits for the main thread is that one notice,
// unless an observer of every name wants them all.
TEST(SubscriptionBurst, NoticesOfNamesNobodyObservesAreNotKeptWaiting) {
    constexpr int kOthers = 300;  // past the backlog's limit, where names of their own pile up
    NSDistributedNotificationCenter& center = NSDistributedNotificationCenter::defaultCenter();
    QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-sender");
    ASSERT_TRUE(sender.isConnected());
    const QByteArray userInfo(16 * 1024, 'u');  // no property list: only its size matters here
    int owner = 0;
    std::vector<std::string> observed;
    size_t everyName = 0;
    center.addObserver(&owner, "test.observed", [&](const NSNotification& n) { observed.push_back(n.name); });
    struct Case {
        const char* name;
        bool observeEveryName;
        size_t waiting;
    } const cases[] = {
        {"names nobody observes", false, 1},
        {"an observer of every name", true, kOthers + 1},
    };
    for (const Case& c : cases) {
        std::optional<NSDistributedNotificationCenter::ObserverToken> all;
        if (c.observeEveryName)
            all = center.addObserver(&owner, "", [&](const NSNotification&) { ++everyName; });
        observed.clear();
        everyName = 0;
        ASSERT_TRUE(WaitFor([] { return SessionBus::waitingSignals() == 0; })) << c.name;
        for (int i = 0; i < kOthers; ++i)
            ASSERT_TRUE(sender.send(notice(QStringLiteral("test.other.%1").arg(i), userInfo))) << c.name;
        ASSERT_TRUE(sender.send(notice(QStringLiteral("test.observed"), userInfo))) << c.name;
        SessionBus::askDaemon(sender, "GetId", {});  // routed
        takenInOnTheBusThread();
        EXPECT_EQ(SessionBus::waitingSignals(), c.waiting) << c.name;

        EXPECT_TRUE(WaitFor([&] { return !observed.empty(); })) << c.name;
        EXPECT_TRUE(WaitFor([] { return SessionBus::waitingSignals() == 0; })) << c.name;
        EXPECT_EQ(observed, std::vector<std::string>{"test.observed"}) << c.name;
        EXPECT_EQ(everyName, c.observeEveryName ? kOthers + 1 : 0) << c.name;
        if (all) center.removeObserver(*all);
    }
    center.removeObserver(&owner);
    QDBusConnection::disconnectFromBus("other-sender");
}

TEST(SubscriptionBurst, NoticesAndOwnerChangesStillArriveInOrderAfterABurstPastTheIncomingLimit) {
    NSDistributedNotificationCenter& center = NSDistributedNotificationCenter::defaultCenter();
    NSWorkspace& workspace = NSWorkspace::sharedWorkspace();
    std::vector<int64_t> burst;
    std::vector<std::string> after;  // notices and launch (+) and quit (-) notices, as they came
    int owner = 0;
    center.addObserver(&owner, "test.burst", [&](const NSNotification& n) {
        burst.push_back(n.userInfo ? n.userInfo->at("Index").integer().value_or(-1) : -1);
    });
    center.addObserver(&owner, "test.after",
                       [&](const NSNotification& n) { after.push_back(*n.userInfo->at("Mark").string()); });
    for (std::string_view name :
         {NSWorkspaceDidLaunchApplicationNotification, NSWorkspaceDidTerminateApplicationNotification}) {
        workspace.notificationCenter().addObserver(&owner, name, nullptr, [&](const NSNotification& n) {
            auto app = NSWorkspace::applicationFromNotification(n);
            if (app && app->bundleIdentifier == "com.example.Burst")
                after.push_back(n.name == NSWorkspaceDidLaunchApplicationNotification ? "+" : "-");
        });
    }
    auto cleanUp = [&] {
        center.removeObserver(&owner);
        workspace.notificationCenter().removeObserver(&owner);
    };

    const LoweredIncomingLimit limit;
    ASSERT_TRUE(limit.lowered());
    // Posted without running the event loop, as a busy main thread would meet them.
    const std::string padding(1000, 'x');
    for (int64_t i = 1; i <= kBurst; ++i) {
        PropertyList::Dictionary info{{"Index", PropertyList(i)}, {"Padding", PropertyList(padding)}};
        ASSERT_TRUE(center.postNotificationName("test.burst", "sender", info));
    }
    const bool last = WaitFor([&] { return !burst.empty() && burst.back() == kBurst; });
    EXPECT_TRUE(last) << "the burst's last notice, of " << burst.size() << " seen";

    // The player quits and starts again between later notices.
    QDBusConnection player = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "burst-player");
    auto mark = [&](const char* text) {
        ASSERT_TRUE(center.postNotificationName("test.after", "sender",
                                                PropertyList::Dictionary{{"Mark", PropertyList(text)}}));
        routed();
    };
    mark("a");
    ASSERT_TRUE(SessionBus::ownName(player, "com.example.Burst"));
    mark("b");
    player.unregisterService("com.example.Burst");
    mark("c");
    ASSERT_TRUE(SessionBus::ownName(player, "com.example.Burst"));
    const std::vector<std::string> expected{"a", "+", "b", "-", "c", "+"};
    const bool all = WaitFor([&] { return after.size() >= expected.size(); });
    player.unregisterService("com.example.Burst");
    QDBusConnection::disconnectFromBus("burst-player");
    cleanUp();
    ASSERT_TRUE(all) << after.size() << " of " << expected.size();
    EXPECT_EQ(after, expected);
    EXPECT_TRUE(std::is_sorted(burst.begin(), burst.end()) &&
                std::adjacent_find(burst.begin(), burst.end()) == burst.end())
        << "the burst's notices kept their order";
}

}  // namespace
