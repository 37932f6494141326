#include "platform/Foundation/SessionBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QMetaMethod>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Foundation/BusNameOwners.h"
#include "platform/Foundation/SignalBacklog.h"
#include "platform/Foundation/ThreadSanitizerAnnotations.h"

class SignalRelay;

namespace {

constexpr int kDaemonTimeoutMs = 5000;

std::atomic<uint64_t> gDaemonCalls{0};

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool isDaemonName(const QString& name) {
    return name == QLatin1String("org.freedesktop.DBus");
}

QStringList listNames(const QDBusConnection& connection) {
    const QDBusMessage reply = SessionBus::askDaemon(connection, "ListNames", {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst().toStringList();
}

std::optional<std::string> ownerOf(const QDBusConnection& connection, std::string_view name) {
    if (BusNameOwners* table = BusNameOwners::shared()) return table->ownerOf(connection, name);
    return BusNameOwners::askOwner(connection, name);
}

std::optional<pid_t> processOfUniqueName(const QDBusConnection& connection, std::string_view name) {
    if (BusNameOwners* table = BusNameOwners::shared()) return table->processOf(connection, name);
    return BusNameOwners::askProcess(connection, name);
}

QDBusMessage daemonCall(const char* method) {
    return QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QString::fromLatin1(method));
}

// How many signals may wait for the main thread before a newer one of a name takes the place
// of the one of that name still waiting (SignalBacklog.h).
constexpr size_t kBacklogLimit = 100;

// A slot connected through the subscription connection.
struct Subscription {
    QString service, path, interface, name;
    const QObject* receiverAddress{nullptr};  // what unsubscribe names, the receiver perhaps gone
    QPointer<QObject> receiver;               // read on the main thread
    QByteArray slot;                          // normalized, without the code SLOT() puts first
    int method{-1};
    std::vector<QMetaType> parameters;
    QString signature;  // of the D-Bus signal: the parameters' types
    SessionBus::Backlog backlog{SessionBus::Backlog::Every};
    SessionBus::FirstArgumentFilter wanted;  // asked on the connection's thread; may be empty
    std::atomic<bool> active{true};
    SignalRelay* relay{nullptr};  // lives on the connection's thread
};

struct PendingSignal {
    std::shared_ptr<Subscription> subscription;  // keeps the key's address taken while it waits
    QVariantList arguments;
};

using PendingSignals = SignalBacklog<PendingSignal, std::pair<const Subscription*, QString>>;

PendingSignals& pendingSignals() {
    // Never destroyed: the connection's thread may push until the process ends.
    static PendingSignals* const backlog = new PendingSignals(kBacklogLimit);
    return *backlog;
}

std::mutex gSubscriptionsMutex;
std::vector<std::shared_ptr<Subscription>> gSubscriptions;

void wakeMainThread();

}  // namespace

// Lives on the main thread for as long as the process. The connection's thread wakes the main
// thread by naming its method, so that only Qt's own code carries the wake-up, and a wake-up
// that comes late at quit still finds its receiver.
class MainThreadWaker : public QObject {
    Q_OBJECT

public:
    // Made on first use on the calling thread, which must not be the connection's, and given to
    // the main thread.
    static MainThreadWaker* shared() {
        static MainThreadWaker* const waker = [] {
            auto* made = new MainThreadWaker;  // never destroyed
            made->moveToThread(QCoreApplication::instance()->thread());
            return made;
        }();
        return waker;
    }

public slots:
    // One signal per pass of the event loop, as when each came as an event of its own.
    void handOnNextSignal() {
        std::optional<PendingSignal> next = pendingSignals().take();
        if (!next) return;
        wakeMainThread();
        const Subscription& subscription = *next->subscription;
        QObject* receiver = subscription.receiver.data();
        if (!subscription.active || !receiver || next->arguments.size() < std::ssize(subscription.parameters))
            return;
        std::vector<void*> arguments{nullptr};  // no return value
        for (size_t i = 0; i < subscription.parameters.size(); ++i) {
            const QVariant& argument = next->arguments.at(static_cast<qsizetype>(i));
            if (argument.metaType() != subscription.parameters[i]) return;
            arguments.push_back(const_cast<void*>(argument.constData()));
        }
        QMetaObject::metacall(receiver, QMetaObject::InvokeMetaMethod, subscription.method, arguments.data());
    }

private:
    MainThreadWaker() = default;
};

namespace {

void wakeMainThread() {
    QMetaObject::invokeMethod(MainThreadWaker::shared(), "handOnNextSignal", Qt::QueuedConnection);
}

}  // namespace

// On the subscription connection's thread: takes what a signal carries and lets the bus message
// go there, where the bus library may switch reading back on. It is made on another thread and
// reached through QtDBus, whose hand-over ThreadSanitizer cannot see: handOver() and the top of
// each slot name it for it.
class SignalRelay : public QObject {
    Q_OBJECT

public:
    explicit SignalRelay(std::shared_ptr<Subscription> subscription)
        : fSubscription(std::move(subscription)) {
        // QtDBus reads the object's own part through the generated meta-object code on the
        // connection's thread before any slot runs.
        BEATWICK_TSAN_BENIGN_RACE(static_cast<QObject*>(this), sizeof(QObject),
                                  "SignalRelay's object read by QtDBus before its slots");
    }
    ~SignalRelay() override { BEATWICK_TSAN_ACQUIRE(this); }

    // On the thread that made it, once it lives on the connection's thread and before that
    // thread can reach it; again before it is ended from another thread.
    void handOver() { BEATWICK_TSAN_RELEASE(this); }

    // Waits for the answer to a call made with answered() and failed() as its callbacks:
    // nullopt once answered, else why there is none.
    std::optional<QString> waitForAnswer(std::chrono::milliseconds bound) {
        const QString noAnswer = QStringLiteral("no answer within %1 s").arg(bound.count() / 1000);
        std::unique_lock lock(fMutex);
        if (!fAnswer.wait_for(lock, bound, [this] { return fSettled; })) return noAnswer;
        if (!fFailure) return std::nullopt;
        return fFailure->isEmpty() ? noAnswer : *fFailure;
    }

public slots:
    void received(const QDBusMessage& message) {
        BEATWICK_TSAN_ACQUIRE(this);
        if (!fSubscription->active) return;
        QVariantList arguments = message.arguments();
        std::optional<QString> first;
        if (!arguments.isEmpty() && arguments.constFirst().metaType() == QMetaType::fromType<QString>())
            first = arguments.constFirst().toString();
        // Let go here, before anything of it is kept.
        if (fSubscription->wanted && (!first || !fSubscription->wanted(*first))) return;
        std::optional<PendingSignals::Key> key;
        if (fSubscription->backlog == SessionBus::Backlog::LatestByFirstArgument && first)
            key.emplace(fSubscription.get(), std::move(*first));
        if (pendingSignals().push(PendingSignal{fSubscription, std::move(arguments)}, std::move(key)))
            wakeMainThread();
    }

    void answered() {
        BEATWICK_TSAN_ACQUIRE(this);
        settle(std::nullopt);
    }

    void failed(const QDBusError& error) {
        BEATWICK_TSAN_ACQUIRE(this);
        const bool timedOut = error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout;
        settle(timedOut ? QString() : error.name());  // empty: no answer in time
    }

private:
    void settle(std::optional<QString> failure) {
        {
            const std::lock_guard lock(fMutex);
            fSettled = true;
            fFailure = std::move(failure);
        }
        fAnswer.notify_all();
    }

    const std::shared_ptr<Subscription> fSubscription;
    std::mutex fMutex;
    std::condition_variable fAnswer;
    bool fSettled{false};
    std::optional<QString> fFailure;
};

namespace {

// Ends a relay whose match is gone, on the connection's thread, so that signals still on their
// way to it are let go there too. QtDBus watches the end of a receiver through a call that
// blocks until its own thread took it, which never happens when the receiver ends on that very
// thread; with no match left there is nothing for it to learn.
void endRelay(SignalRelay* relay) {
    QObject::disconnect(relay, &QObject::destroyed, nullptr, nullptr);
    relay->handOver();
    relay->deleteLater();
}

// Its signals still on their way are dropped.
void endSubscription(QDBusConnection& connection, Subscription& subscription) {
    subscription.active = false;
    connection.disconnect(subscription.service, subscription.path, subscription.interface, subscription.name,
                          subscription.signature, subscription.relay, SLOT(received(QDBusMessage)));
    endRelay(subscription.relay);
}

QString signalName(const Subscription& subscription) {
    return subscription.interface + QLatin1Char('.') + subscription.name;
}

}  // namespace

QDBusConnection SessionBus::connection() {
    return QDBusConnection::sessionBus();
}

QDBusConnection SessionBus::subscriptionConnection() {
    static const QDBusConnection* const connection =  // lives as long as the process, as Qt's bus
        new QDBusConnection(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                          QStringLiteral("com.orvo.Subscriptions")));
    return *connection;
}

bool SessionBus::subscribe(const QString& service, const QString& path, const QString& interface,
                           const QString& name, QObject* receiver, const char* slot, Backlog backlog,
                           FirstArgumentFilter wanted) {
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || !receiver || !slot || !*slot || receiver->thread() != application->thread())
        return false;
    QDBusConnection connection = subscriptionConnection();
    const QDBusConnectionInterface* daemon = connection.interface();
    // Its own thread would wait below for an answer that only it can take in.
    if (!daemon || QThread::currentThread() == daemon->thread()) return false;

    auto subscription = std::make_shared<Subscription>();
    subscription->service = service;
    subscription->path = path;
    subscription->interface = interface;
    subscription->name = name;
    subscription->receiverAddress = receiver;
    subscription->receiver = receiver;
    subscription->slot = QMetaObject::normalizedSignature(slot + 1);
    subscription->backlog = backlog;
    subscription->wanted = std::move(wanted);
    subscription->method = receiver->metaObject()->indexOfMethod(subscription->slot.constData());
    if (subscription->method < 0) return false;
    const QMetaMethod method = receiver->metaObject()->method(subscription->method);
    for (int i = 0; i < method.parameterCount(); ++i) {
        const QMetaType type = method.parameterMetaType(i);
        const char* signature = QDBusMetaType::typeToSignature(type);
        if (!signature) return false;
        subscription->parameters.push_back(type);
        subscription->signature += QLatin1String(signature);
    }

    MainThreadWaker::shared();  // there before the connection's thread can wake through it
    std::unique_ptr<SignalRelay> relay = std::make_unique<SignalRelay>(subscription);
    relay->moveToThread(daemon->thread());
    relay->handOver();
    if (!connection.connect(service, path, interface, name, subscription->signature, relay.get(),
                            SLOT(received(QDBusMessage)))) {
        endRelay(relay.release());
        return false;
    }
    subscription->relay = relay.release();  // deleted when unsubscribed
    {
        const std::lock_guard lock(gSubscriptionsMutex);
        gSubscriptions.push_back(subscription);
    }
    // The match goes to the daemon without an answer; a call answered after it proves it in
    // place. Its answer, too, is let go on the connection's thread.
    gDaemonCalls.fetch_add(1, std::memory_order_relaxed);
    if (!connection.callWithCallback(daemonCall("GetId"), subscription->relay, SLOT(answered()),
                                     SLOT(failed(QDBusError)), kDaemonTimeoutMs)) {
        std::fprintf(stderr, "The subscription to %s is undone: the call that proves it could not be sent\n",
                     qPrintable(signalName(*subscription)));
        {
            const std::lock_guard lock(gSubscriptionsMutex);
            std::erase(gSubscriptions, subscription);
        }
        endSubscription(connection, *subscription);
        return false;
    }
    if (const std::optional<QString> failure =
            subscription->relay->waitForAnswer(std::chrono::milliseconds(kDaemonTimeoutMs))) {
        std::fprintf(stderr, "The bus daemon did not confirm the subscription to %s: %s\n",
                     qPrintable(signalName(*subscription)), qPrintable(*failure));
        // Kept: the match may still reach the daemon, and then its signals come.
        return false;
    }
    return true;
}

void SessionBus::unsubscribe(const QString& service, const QString& path, const QString& interface,
                             const QString& name, QObject* receiver, const char* slot) {
    if (!slot || !*slot) return;
    const QByteArray normalized = QMetaObject::normalizedSignature(slot + 1);
    std::vector<std::shared_ptr<Subscription>> ended;
    {
        const std::lock_guard lock(gSubscriptionsMutex);
        const auto first = std::stable_partition(
            gSubscriptions.begin(), gSubscriptions.end(), [&](const std::shared_ptr<Subscription>& s) {
                return !(s->service == service && s->path == path && s->interface == interface &&
                         s->name == name && s->receiverAddress == receiver && s->slot == normalized);
            });
        ended.assign(std::make_move_iterator(first), std::make_move_iterator(gSubscriptions.end()));
        gSubscriptions.erase(first, gSubscriptions.end());
    }
    QDBusConnection connection = subscriptionConnection();
    for (const std::shared_ptr<Subscription>& subscription : ended)
        endSubscription(connection, *subscription);
}

size_t SessionBus::waitingSignals() {
    return pendingSignals().size();
}

// Plain messages rather than QDBusConnectionInterface, whose object belongs to one thread.
QDBusMessage SessionBus::askDaemon(const QDBusConnection& connection, const char* method,
                                   const QVariantList& arguments) {
    QDBusMessage call = daemonCall(method);
    call.setArguments(arguments);
    gDaemonCalls.fetch_add(1, std::memory_order_relaxed);
    return connection.call(call, QDBus::Block, kDaemonTimeoutMs);
}

uint64_t SessionBus::daemonCalls() {
    return gDaemonCalls.load(std::memory_order_relaxed);
}

bool SessionBus::ownName(std::string_view name) {
    QDBusConnection bus = connection();
    return ownName(bus, name);
}

bool SessionBus::ownName(QDBusConnection& connection, std::string_view name) {
    QDBusConnectionInterface* daemon = connection.interface();
    if (!daemon) return false;
    gDaemonCalls.fetch_add(1, std::memory_order_relaxed);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        daemon->registerService(toQString(name), QDBusConnectionInterface::DontQueueService,
                                QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

void SessionBus::releaseName(std::string_view name) {
    connection().unregisterService(toQString(name));
}

std::optional<pid_t> SessionBus::processOfConnection(const QDBusConnection& connection,
                                                     std::string_view name) {
    if (!connection.isConnected() || name.empty()) return std::nullopt;
    if (name.front() == ':') return processOfUniqueName(connection, name);
    const std::optional<std::string> owner = ownerOf(connection, name);
    if (!owner) return std::nullopt;
    return processOfUniqueName(connection, *owner);
}

std::optional<BusNameOwner> SessionBus::ownerOfName(const QDBusConnection& connection,
                                                    std::string_view name) {
    if (!connection.isConnected() || name.empty() || name.front() == ':') return std::nullopt;
    std::optional<std::string> owner = ownerOf(connection, name);
    if (!owner) return std::nullopt;
    const std::optional<pid_t> pid = processOfUniqueName(connection, *owner);
    if (!pid) return std::nullopt;
    return BusNameOwner{std::string(name), std::move(*owner), *pid};
}

std::vector<BusNameOwner> SessionBus::namedConnections(const QDBusConnection& connection) {
    std::vector<BusNameOwner> owners;
    for (const QString& name : listNames(connection)) {
        if (name.startsWith(QLatin1Char(':')) || isDaemonName(name)) continue;
        // A name may change hands between the listing and this question: then it is left out.
        if (std::optional<BusNameOwner> owner = ownerOfName(connection, name.toStdString()))
            owners.push_back(std::move(*owner));
    }
    return owners;
}

std::optional<std::string> SessionBus::connectionOfProcess(const QDBusConnection& connection, pid_t pid) {
    if (pid <= 0) return std::nullopt;
    for (const QString& name : listNames(connection)) {
        if (!name.startsWith(QLatin1Char(':'))) continue;
        if (processOfUniqueName(connection, name.toStdString()) == pid) return name.toStdString();
    }
    return std::nullopt;
}

#include "SessionBus.moc"
