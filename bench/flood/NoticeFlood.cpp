// A flood of distributed notices on the session bus, for whole-program runs that quit while
// notices arrive: nine in ten under a name of their own that nobody observes, one in ten the
// player's playerInfo notice for a track nobody plays. Posts until SIGTERM or SIGINT, or until
// COUNT notices left; waits for the daemon to have routed each 200, so that its own queue stays
// short.
//   notice_flood [COUNT]
#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/Foundation/DistributedNotificationCenter.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/SessionBus.h"

namespace {

constexpr int kRoutedEvery = 200;
constexpr int kPlayerInfoEvery = 10;

volatile sig_atomic_t gStop = 0;

void stop(int) {
    gStop = 1;
}

QByteArray playerInfo(int64_t persistentID) {
    const PropertyList::Dictionary info{{"Player State", PropertyList("Playing")},
                                        {"PersistentID", PropertyList(persistentID)},
                                        {"Name", PropertyList("Flood")}};
    const Result<PropertyList::Data> data =
        PropertyListSerialization::dataWithPropertyList(PropertyList(info), PropertyListFormat::Binary);
    return data ? QByteArray(reinterpret_cast<const char*>(data.value().data()),
                             static_cast<qsizetype>(data.value().size()))
                : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    const long long count = argc >= 2 ? std::atoll(argv[1]) : 0;
    QCoreApplication app(argc, argv);
    signal(SIGTERM, stop);
    signal(SIGINT, stop);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "notice_flood: no session bus\n");
        return 1;
    }
    const QByteArray padding(512, 'f');
    long long posted = 0;
    while (!gStop && (count <= 0 || posted < count)) {
        ++posted;
        QDBusMessage notice = QDBusMessage::createSignal(
            QString::fromLatin1(kDistributedNotificationsPath),
            QString::fromLatin1(kDistributedNotificationsInterface), QStringLiteral("Posted"));
        if (posted % kPlayerInfoEvery == 0)
            notice << QStringLiteral("com.apple.iTunes.playerInfo")
                   << QStringLiteral("com.apple.iTunes.player") << playerInfo(posted);
        else
            notice << QStringLiteral("com.example.flood.%1").arg(posted)
                   << QStringLiteral("com.example.flood") << padding;
        if (!bus.send(notice)) {
            std::fprintf(stderr, "notice_flood: the bus refused notice %lld\n", posted);
            return 1;
        }
        if (posted % kRoutedEvery == 0) SessionBus::askDaemon(bus, "GetId", {});
    }
    SessionBus::askDaemon(bus, "GetId", {});
    std::printf("notice_flood: %lld notices\n", posted);
    return 0;
}
