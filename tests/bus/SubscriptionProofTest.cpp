// A subscription answers true only when the bus daemon proved its match in place. The test
// stops this process's private daemon while it subscribes: the answer is false, with one line
// on stderr, after the daemon's time-out; the subscription stays, so the signals come once the
// daemon goes on.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "platform/Foundation/SessionBus.h"

namespace {

class Receiver : public QObject {
    Q_OBJECT

public:
    std::vector<QString> texts;

public slots:
    void ping(const QString& text) { texts.push_back(text); }
};

// The bus daemon held stopped (SIGSTOP) for as long as this lives.
class StoppedDaemon {
public:
    StoppedDaemon(const StoppedDaemon&) = delete;
    StoppedDaemon& operator=(const StoppedDaemon&) = delete;

    explicit StoppedDaemon(pid_t daemon) : fDaemon(daemon) { kill(fDaemon, SIGSTOP); }
    ~StoppedDaemon() { kill(fDaemon, SIGCONT); }

private:
    pid_t fDaemon;
};

pid_t daemonProcess() {
    const QDBusMessage reply = SessionBus::askDaemon(SessionBus::connection(), "GetConnectionUnixProcessID",
                                                     {QStringLiteral("org.freedesktop.DBus")});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    return static_cast<pid_t>(reply.arguments().constFirst().toUInt());
}

int lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

const QString kPath = QStringLiteral("/test/proof");
const QString kInterface = QStringLiteral("com.example.Proof");

TEST(SubscriptionProof, AStoppedDaemonGivesFalseAndOneLineAndTheSubscriptionStays) {
    const pid_t daemon = daemonProcess();
    ASSERT_GT(daemon, 0);
    ASSERT_TRUE(SessionBus::subscriptionConnection().interface()) << "connected while the daemon runs";
    Receiver receiver;

    testing::internal::CaptureStderr();
    QElapsedTimer clock;
    bool subscribed = true;
    {
        const StoppedDaemon stopped(daemon);
        clock.start();
        subscribed = SessionBus::subscribe(QString(), kPath, kInterface, QStringLiteral("Ping"), &receiver,
                                           SLOT(ping(QString)));
    }
    const qint64 elapsedMs = clock.elapsed();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(subscribed);
    EXPECT_LT(elapsedMs, 8000) << "one wait of the daemon's 5 s time-out";
    EXPECT_EQ(lines(reported), 1) << reported;
    EXPECT_NE(reported.find(kInterface.toStdString() + ".Ping"), std::string::npos) << reported;

    // Another application's signal, now that the daemon has the match.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "proof-sender");
    QDBusMessage ping = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Ping"));
    ping << QStringLiteral("after");
    EXPECT_TRUE(other.send(ping));
    EXPECT_TRUE(WaitFor([&] { return !receiver.texts.empty(); })) << "the subscription was kept";
    EXPECT_EQ(receiver.texts, std::vector<QString>{QStringLiteral("after")});
    SessionBus::unsubscribe(QString(), kPath, kInterface, QStringLiteral("Ping"), &receiver,
                            SLOT(ping(QString)));
    QDBusConnection::disconnectFromBus("proof-sender");
}

}  // namespace

#include "SubscriptionProofTest.moc"
