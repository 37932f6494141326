/*
 * Keeps one replaceable look-up in a function-local static. PBRunningPlayerProcessID calls it when
 * one is set and otherwise asks the running-application source. Each ScopedPlayerProcessLookup
 * swaps its own look-up in and restores the previous one, so scopes must end in reverse order.
 */
#include "Source/PlayerBridge/PlayerLocator.h"

#include <utility>

#include "platform/Foundation/RunningApplication.h"

namespace {

PlayerProcessLookup& lookup() {
    static PlayerProcessLookup current;
    return current;
}

}  // namespace

SInt32 PBRunningPlayerProcessID() {
    if (lookup()) return lookup()();
    const std::optional<NSRunningApplication> player =
        RunningApplicationSource::shared()->runningApplicationWithBundleIdentifier(kPlayerBundleIdentifier);
    return player ? player->processIdentifier : 0;
}

ScopedPlayerProcessLookup::ScopedPlayerProcessLookup(PlayerProcessLookup replacement)
    : fPrevious(std::move(lookup())) {
    lookup() = std::move(replacement);
}

ScopedPlayerProcessLookup::~ScopedPlayerProcessLookup() {
    lookup() = std::move(fPrevious);
}
