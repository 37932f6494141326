/*
 * Sends notifications as bus signals whose user info is a binary property list, and receives them
 * through the process's SessionBus subscription, which routes each Posted signal to the slot
 * posted(). The slot decodes the signal and hands it to the shared local NSNotificationCenter in
 * fObservers, which does all matching and delivery. The constructor subscribes and the destructor
 * unsubscribes with the same arguments. The subscription's filter reaches fObservers only through
 * a weak pointer.
 */
#include "platform/Foundation/DistributedNotificationCenter.h"

#include <QDBusMessage>

#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/SessionBus.h"

NSDistributedNotificationCenter::NSDistributedNotificationCenter(QDBusConnection connection)
    : fConnection(std::move(connection)) {
    // The filter runs before anything is queued for this receiver and drops a name with no
    // matching observer. The backlog keys on the first argument, which postNotificationName()
    // makes the name.
    SessionBus::subscribe(QString(), QString::fromLatin1(kDistributedNotificationsPath),
                          QString::fromLatin1(kDistributedNotificationsInterface), QStringLiteral("Posted"),
                          this, SLOT(posted(QString, QString, QByteArray)),
                          SessionBus::Backlog::LatestByFirstArgument,
                          [observers = std::weak_ptr(fObservers)](const QString& name) {
                              // Fails once the centre and its fObservers are gone while the bus
                              // thread still holds the filter, so the notification is dropped.
                              const std::shared_ptr<NSNotificationCenter> center = observers.lock();
                              // addObserver() always registers a null object, so a registration of
                              // this name, or of the empty name, makes it pass.
                              return center && center->hasObserver(name.toStdString());
                          });
}

NSDistributedNotificationCenter::~NSDistributedNotificationCenter() {
    // The arguments must match the constructor's subscribe() exactly for this receiver's
    // subscription to be removed.
    SessionBus::unsubscribe(QString(), QString::fromLatin1(kDistributedNotificationsPath),
                            QString::fromLatin1(kDistributedNotificationsInterface), QStringLiteral("Posted"),
                            this, SLOT(posted(QString, QString, QByteArray)));
}

NSDistributedNotificationCenter& NSDistributedNotificationCenter::defaultCenter() {
    static NSDistributedNotificationCenter* center =
        new NSDistributedNotificationCenter;  // lives as long as the process
    return *center;
}

NSDistributedNotificationCenter::ObserverToken NSDistributedNotificationCenter::addObserver(
    const void* owner, std::string_view name, Observer observer) {
    // A null object matches every object, and posted() only ever delivers a null object.
    return fObservers->addObserver(owner, name, nullptr, std::move(observer));
}

void NSDistributedNotificationCenter::removeObserver(ObserverToken token) {
    fObservers->removeObserver(token);
}

void NSDistributedNotificationCenter::removeObserver(const void* owner) {
    fObservers->removeObserver(owner);
}

bool NSDistributedNotificationCenter::postNotificationName(
    std::string_view name, std::string_view object, const std::optional<PropertyList::Dictionary>& userInfo) {
    QByteArray bytes;
    // Without user info the bytes stay empty, which posted() reads back as none.
    if (userInfo) {
        const Result<PropertyList::Data> data = PropertyListSerialization::dataWithPropertyList(
            PropertyList(*userInfo), PropertyListFormat::Binary);
        // A user info that cannot be serialized sends nothing.
        if (!data) return false;
        bytes = QByteArray(reinterpret_cast<const char*>(data.value().data()),
                           static_cast<qsizetype>(data.value().size()));
    }
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kDistributedNotificationsPath),
                                                     QString::fromLatin1(kDistributedNotificationsInterface),
                                                     QStringLiteral("Posted"));
    // The argument order must match the slot's signature (name, object, user info).
    signal << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
           << QString::fromUtf8(object.data(), static_cast<qsizetype>(object.size())) << bytes;
    // True when the connection accepted the message for sending, which says nothing about any
    // receiver.
    return fConnection.send(signal);
}

void NSDistributedNotificationCenter::posted(const QString& name, const QString&,
                                             const QByteArray& userInfo) {
    NSNotification notification{name.toStdString(), nullptr, std::nullopt};
    if (!userInfo.isEmpty()) {
        // Another process's bytes: a user info that does not read as a dictionary is left out.
        const Result<PropertyList> plist = PropertyListSerialization::propertyListWithData(std::span(
            reinterpret_cast<const uint8_t*>(userInfo.constData()), static_cast<size_t>(userInfo.size())));
        // Bytes that do not parse, or that parse to something other than a dictionary, leave
        // userInfo empty, but the notification is still delivered.
        if (plist && plist.value().dictionary()) notification.userInfo = *plist.value().dictionary();
    }
    // The observers run synchronously inside this slot call.
    fObservers->postNotification(notification);
}
