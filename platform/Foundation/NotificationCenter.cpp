/*
 * Keeps registrations as shared pointers in a vector guarded by mMutex. postNotification()
 * snapshots the matching ones under the lock and then calls them with the lock released, so an
 * observer may add, remove or post without deadlock. Each removal sets the registration's removed
 * flag under the same lock, and each call checks that flag first, so a registration removed
 * mid-delivery is skipped.
 */
#include "platform/Foundation/NotificationCenter.h"

#include <algorithm>

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    static NSNotificationCenter center;
    return center;
}

NSNotificationCenter::ObserverToken NSNotificationCenter::addObserver(const void* owner,
                                                                      std::string_view name,
                                                                      const void* object, Observer observer) {
    std::lock_guard lock(mMutex);
    // Tokens start at 1 and only grow, so removing token 0 matches nothing.
    const ObserverToken token = mNextToken++;
    mRegistrations.push_back(std::make_shared<Registration>(
        Registration{token, owner, std::string(name), object, std::move(observer)}));
    return token;
}

void NSNotificationCenter::removeObserver(ObserverToken token) {
    std::lock_guard lock(mMutex);
    std::erase_if(mRegistrations, [&](const std::shared_ptr<Registration>& r) {
        if (r->token != token) return false;
        // The flag is set before erasure because a snapshot in postNotification() may still hold
        // this registration.
        r->removed = true;
        return true;
    });
}

void NSNotificationCenter::removeObserver(const void* owner) {
    // Without this check, a null owner would remove every registration that was added without an
    // owner.
    if (!owner) return;
    std::lock_guard lock(mMutex);
    std::erase_if(mRegistrations, [&](const std::shared_ptr<Registration>& r) {
        if (r->owner != owner) return false;
        r->removed = true;
        return true;
    });
}

void NSNotificationCenter::removeObserver(const void* owner, std::string_view name, const void* object) {
    std::lock_guard lock(mMutex);
    std::erase_if(mRegistrations, [&](const std::shared_ptr<Registration>& r) {
        // Here the owner must match exactly, even when null, while an empty name or a null object
        // acts as a wildcard.
        if (r->owner != owner || (!name.empty() && r->name != name) || (object && r->object != object))
            return false;
        r->removed = true;
        return true;
    });
}

bool NSNotificationCenter::isRemoved(const Registration& registration) const {
    std::lock_guard lock(mMutex);
    return registration.removed;
}

bool NSNotificationCenter::matches(const Registration& registration, std::string_view name,
                                   const void* object) {
    // Example: a registration with the name "" and a null object matches a post of ("Foo", p), but
    // one with the name "Foo" and object q does not.
    return (registration.name.empty() || registration.name == name) &&
           (!registration.object || registration.object == object);
}

bool NSNotificationCenter::hasObserver(std::string_view name, const void* object) const {
    std::lock_guard lock(mMutex);
    // Because a registration's object must be null or equal, asking with a null object ignores
    // registrations that were made for a specific object.
    return std::any_of(mRegistrations.begin(), mRegistrations.end(),
                       [&](const std::shared_ptr<Registration>& r) { return matches(*r, name, object); });
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mMutex);
        // The snapshot keeps the order in which the observers were added. Observers added later
        // are not in it.
        for (const auto& r : mRegistrations)
            if (matches(*r, notification.name, notification.object)) matching.push_back(r);
    }
    // The snapshot keeps each observer alive while it runs, even if it removes itself.
    for (const auto& r : matching)
        if (!isRemoved(*r)) r->observer(notification);
}

void NSNotificationCenter::postNotificationName(std::string_view name, const void* object,
                                                std::optional<PropertyList::Dictionary> userInfo) {
    postNotification(NSNotification{std::string(name), object, std::move(userInfo)});
}
