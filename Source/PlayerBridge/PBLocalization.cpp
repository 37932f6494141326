/*
 * Looks up localized strings in the main bundle unless a replacement lookup is installed. A
 * ScopedPBLocalizedStringLookup installs its function and restores the previous one when
 * destroyed, so scopes nest and must end in reverse order.
 */
#include "Source/PlayerBridge/PBLocalization.h"

#include <utility>

#include "platform/Foundation/Bundle.h"

namespace {

PBStringLookup& lookup() {
    static PBStringLookup current;
    return current;
}

}  // namespace

std::string PBLocalizedString(const std::string& key) {
    if (lookup()) return lookup()(key);
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

ScopedPBLocalizedStringLookup::ScopedPBLocalizedStringLookup(PBStringLookup replacement)
    : fPrevious(std::move(lookup())) {
    lookup() = std::move(replacement);
}

ScopedPBLocalizedStringLookup::~ScopedPBLocalizedStringLookup() {
    lookup() = std::move(fPrevious);
}
