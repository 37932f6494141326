// Quit while the player's library is being read: the real Beatwick on a private session bus, in
// a home of its own with a generated library and the player not running. Once Beatwick answers
// on its main thread (an Activate request), it is asked to Quit after a delay; the delays are
// spread over the time the read takes. Each line gives the time from the Quit request to the
// process's end, and its exit status.
//   quit_bench                        100,000 tracks, Quit 0, 50, ..., 1,000 ms after start-up
//   quit_bench TRACKS [BEATWICK]      another library size; another executable (a sanitizer
//                                     build's Beatwick)
#include <stdlib.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/PrivateHome.h"
#include "platform/Foundation/BusApplication.h"
#include "platform/Foundation/UserDefaults.h"
#include "tests/support/GeneratedLibrary.h"
#include "tests/support/PrivateSessionBus.h"

namespace {

const char* const kBeatwick = BEATWICK_BINARY_DIR "/Beatwick";

bool waitUntil(const std::function<bool()>& condition, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(2);
    }
    return true;
}

QDBusMessage applicationCall(const char* method) {
    return QDBusMessage::createMethodCall("com.orvo.Beatwick", QString::fromLatin1(kBusApplicationPath),
                                          QString::fromLatin1(kBusApplicationInterface),
                                          QString::fromLatin1(method));
}

// One run: the milliseconds from the Quit request to Beatwick's end; -1 when it did not start
// or end by itself within a bound.
qint64 quitAfter(const QString& beatwick, int delayMs, int& status) {
    QProcess process;
    // Its platform's chatter about the offscreen window would bury the table.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(beatwick, {});
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    if (!process.waitForStarted() ||
        !waitUntil([bus] { return bus->isServiceRegistered(QStringLiteral("com.orvo.Beatwick")).value(); },
                   600000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    // Answered once the main thread runs its event loop: the controller is made and its read
    // has begun.
    QDBusConnection::sessionBus().call(applicationCall("Activate"), QDBus::Block, 600000);
    QThread::msleep(static_cast<unsigned long>(delayMs));
    QElapsedTimer clock;
    clock.start();
    QDBusConnection::sessionBus().call(applicationCall("Quit"), QDBus::Block, 600000);
    const bool ended = process.waitForFinished(600000);
    const qint64 elapsed = clock.elapsed();
    if (!ended) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const long tracks = argc > 1 ? std::max(1L, std::atol(argv[1])) : 100000;
    const QString beatwick = QString::fromLocal8Bit(argc > 2 ? argv[2] : kBeatwick);
    PrivateSessionBus bus;
    if (!bus.start()) {
        std::fprintf(stderr, "quit_bench: no private session bus\n");
        return 1;
    }
    QTemporaryDir home;
    const std::string path = home.path().toStdString();
    usePrivateHome(path, BEATWICK_RESOURCE_DIR, nullptr);
    QCoreApplication app(argc, argv);
    NSUserDefaults::standardUserDefaults().setBool(false, "CheckForUpdates");
    NSUserDefaults::standardUserDefaults().setBool(false, "StartiTunesOnLaunch");
    const std::string library = path + "/Music/iTunes/iTunes Music Library.xml";
    if (!generated_library::write(library, tracks, 20)) {
        std::fprintf(stderr, "quit_bench: the library was not written\n");
        return 1;
    }
    std::printf("%ld tracks, %.1f MB\n| Quit after | Quit to exit | status |\n|---|---|---|\n", tracks,
                double(std::filesystem::file_size(library)) / 1e6);
    std::fflush(stdout);
    qint64 longest = 0;
    for (int delay = 0; delay <= 1000; delay += 50) {
        int status = -1;
        const qint64 elapsed = quitAfter(beatwick, delay, status);
        if (elapsed < 0) {
            std::printf("| %5d ms | did not end | |\n", delay);
            return 1;
        }
        longest = std::max(longest, elapsed);
        std::printf("| %5d ms | %6lld ms | %d |\n", delay, static_cast<long long>(elapsed), status);
        std::fflush(stdout);
    }
    std::printf("longest: %lld ms\n", static_cast<long long>(longest));
    return 0;
}
