/*
 * Sends flattened Apple events as bus method calls and turns the bus's answers back into statuses.
 * send finds the destination connection through destination(), which consults the signature table
 * and the session bus's owner lookups. It then either hands the call to the bus without waiting or
 * blocks for the reply. When a waited call finds that its owner has left the bus, the cached owner
 * is forgotten and the call is repeated once to the name's new owner. Tick time-outs are converted
 * to milliseconds and padded before the blocking call.
 */
#include "platform/AppleEvents/DBusTransport.h"

#include <QDBusMessage>
#include <array>
#include <limits>
#include <string_view>

#include "platform/Foundation/BusNameOwners.h"
#include "platform/Foundation/SessionBus.h"

namespace {

// One row of the signature table. send and destination both read this table, and a 'kpid' target
// is checked against its names before the bus daemon is asked.
struct SignatureName {
    OSType signature;
    std::string_view busName;
};

constexpr std::array kSignatureNames{
    SignatureName{fourCC("hook"), "com.apple.iTunes"},
};

struct ErrorStatus {
    std::string_view error;  // the bus's error name, after "org.freedesktop.DBus.Error."
    OSStatus status;
};

// How the bus's failures read as statuses; any other error is a failed event.
constexpr std::array kErrorStatuses{
    ErrorStatus{"ServiceUnknown", procNotFound}, ErrorStatus{"NameHasNoOwner", procNotFound},
    ErrorStatus{"UnknownObject", procNotFound},  ErrorStatus{"UnknownInterface", procNotFound},
    ErrorStatus{"UnknownMethod", procNotFound},  ErrorStatus{"Disconnected", procNotFound},
    ErrorStatus{"NoReply", errAETimeout},        ErrorStatus{"Timeout", errAETimeout},
    ErrorStatus{"TimedOut", errAETimeout},       ErrorStatus{"InvalidArgs", errAECorruptData},
};

// A destination that left the bus: the owner the table named may have changed since.
bool isGoneError(const QString& name) {
    // Only these two errors trigger the retry in send; other errors, such as UnknownObject, are
    // final.
    return name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
           name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}

// Strips the standard prefix and looks the rest up in kErrorStatuses. For example,
// "org.freedesktop.DBus.Error.NoReply" gives errAETimeout. A name outside that prefix, or one
// missing from the table, gives errAEEventFailed.
OSStatus statusOfError(const QString& name) {
    constexpr std::string_view kPrefix = "org.freedesktop.DBus.Error.";
    const std::string text = name.toStdString();
    if (text.starts_with(kPrefix)) {
        const std::string_view error = std::string_view(text).substr(kPrefix.size());
        for (const ErrorStatus& entry : kErrorStatuses)
            if (entry.error == error) return entry.status;
    }
    return errAEEventFailed;
}

}  // namespace

std::optional<std::string> AEBusNameForSignature(OSType signature) {
    for (const SignatureName& entry : kSignatureNames)
        if (entry.signature == signature) return std::string(entry.busName);
    return std::nullopt;
}

// Negative ticks mean no limit and give the largest int. Adding 30 before dividing by 60 rounds to
// the nearest millisecond: 120 ticks gives 120030 / 60 = 2000, and 1 tick gives 1030 / 60 = 17.
// The 64-bit product cannot overflow, and the result is clamped to the largest int.
int AEBusTimeoutMilliseconds(SInt32 timeoutTicks) {
    constexpr int kLongest = std::numeric_limits<int>::max();
    if (timeoutTicks < 0) return kLongest;
    const int64_t milliseconds = (int64_t{timeoutTicks} * 1000 + 30) / 60;
    return milliseconds > kLongest ? kLongest : static_cast<int>(milliseconds);
}

int AEBusCallTimeoutMilliseconds(int timeoutMilliseconds) {
    constexpr int kLongest = std::numeric_limits<int>::max();
    // Adds ceil(t / 19) so that a timer firing up to 5% early still waits at least t, since t /
    // 0.95 = t + t / 19. For example, 2000 ms gives 2000 + 2018 / 19 = 2106, and 2106 × 0.95 ≈
    // 2000.7.
    const int64_t milliseconds = int64_t{timeoutMilliseconds} + (int64_t{timeoutMilliseconds} + 18) / 19;
    return milliseconds > kLongest ? kLongest : static_cast<int>(milliseconds);
}

DBusTransport::DBusTransport(QDBusConnection connection) : fConnection(std::move(connection)) {}

std::shared_ptr<DBusTransport> DBusTransport::install() {
    auto transport = std::make_shared<DBusTransport>();
    AESetTransport(transport);
    return transport;
}

std::optional<BusNameOwner> DBusTransport::destination(const AETarget& target) const {
    // Only 'sign' and 'kpid' addresses are understood; any other address type gives nullopt, which
    // send reports as procNotFound.
    if (target.addressType == typeApplSignature) {
        const std::optional<std::string> name = AEBusNameForSignature(target.value);
        if (!name) return std::nullopt;
        return SessionBus::ownerOfName(fConnection, *name);
    }
    if (target.addressType != typeKernelProcessID) return std::nullopt;
    const auto pid = static_cast<pid_t>(target.value);
    // The applications of the signature table first: known to the table, where any other
    // process costs a question per connection on the bus.
    for (const SignatureName& entry : kSignatureNames) {
        std::optional<BusNameOwner> owner = SessionBus::ownerOfName(fConnection, entry.busName);
        if (owner && owner->processIdentifier == pid) return owner;
    }
    const std::optional<std::string> connection = SessionBus::connectionOfProcess(fConnection, pid);
    if (!connection) return std::nullopt;
    // The name is left empty because the process was found by its connection rather than by a
    // well-known name. An empty name also keeps send from attempting its retry.
    return BusNameOwner{{}, *connection, pid};
}

OSStatus DBusTransport::send(const AETarget& target, const std::vector<uint8_t>& event, AESendMode mode,
                             SInt32 timeoutTicks, std::vector<uint8_t>* reply) {
    if (!fConnection.isConnected()) return procNotFound;
    std::optional<BusNameOwner> owner = destination(target);
    if (!owner) return procNotFound;

    const QByteArray bytes(reinterpret_cast<const char*>(event.data()), static_cast<qsizetype>(event.size()));
    auto callTo = [&](const BusNameOwner& destination) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromStdString(destination.connection), QString::fromLatin1(kAppleEventsPath),
            QString::fromLatin1(kAppleEventsInterface), QStringLiteral("Send"));
        // Stops the bus daemon from starting a service for an unowned name, so such a call fails
        // instead of launching something.
        call.setAutoStartService(false);
        call << bytes;
        return call;
    };
    // The call waits only when the caller gave a place for the reply and asked for the wait mode.
    // Otherwise the result only tells whether the bus accepted the message.
    const bool waits = reply != nullptr && (mode & kAEReplyModeMask) == kAEWaitReply;
    if (!waits) return fConnection.send(callTo(*owner)) ? noErr : procNotFound;

    const int timeout = AEBusTimeoutMilliseconds(timeoutTicks);
    // Stores the unpadded time-out, the one lastTimeoutMilliseconds reports.
    fLastTimeout.store(timeout);
    const int callTimeout = AEBusCallTimeoutMilliseconds(timeout);
    QDBusMessage answer = fConnection.call(callTo(*owner), QDBus::Block, callTimeout);
    if (answer.type() == QDBusMessage::ErrorMessage && isGoneError(answer.errorName()) &&
        !owner->name.empty()) {
        // The owner left before its leaving reached the table: ask the daemon who owns the name now.
        if (BusNameOwners* table = BusNameOwners::shared()) table->forgetOwner(owner->name);
        const std::string gone = owner->connection;
        owner = destination(target);
        if (!owner) return procNotFound;
        // If the daemon still names the same connection, the call is not repeated, and the stored
        // error is mapped below.
        if (owner->connection != gone) answer = fConnection.call(callTo(*owner), QDBus::Block, callTimeout);
    }
    if (answer.type() == QDBusMessage::ErrorMessage) return statusOfError(answer.errorName());
    // A reply must carry exactly the one byte-array argument; anything else counts as corrupt.
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().size() != 1)
        return errAECorruptData;
    const QByteArray replyBytes = answer.arguments().constFirst().toByteArray();
    reply->assign(replyBytes.begin(), replyBytes.end());
    return noErr;
}
