/*
 * Decides when the environment is asked for a version check and shows its answer. checkWeekly runs
 * a silent check at most once per interval, and only with update checks enabled, stamping
 * "LastUpdateCheck" before the check starts; checkAsked checks at the user's request; answered
 * turns a reply into an alert, made on first need and then reused.
 */
#include "Source/VersionCheck.h"

#include "Source/ControllerEnvironment.h"
#include "Source/NewVersionAlert.h"
#include "platform/AppKit/Event.h"
#include "platform/Foundation/Preferences.h"
#include "platform/Foundation/UserDefaults.h"

VersionCheck::VersionCheck(Services services) : fServices(std::move(services)) {}

VersionCheck::~VersionCheck() = default;

void VersionCheck::checkWeekly() {
    if (!fServices.defaults.boolForKey(NewVersionAlert::kCheckForUpdatesKey)) return;
    ControllerEnvironment& environment = fServices.environment;
    PreferencesStore& preferences = fServices.preferences;
    const SInt64 now = environment.currentDate();
    SInt64 last = 0;
    if (auto stored = preferences.copyValue("LastUpdateCheck", kCFPreferencesCurrentApplication))
        last = stored->integer().value_or(0);
    // A stored time of 0 (none stored, or not an integer) counts as never checked, so the check
    // runs.
    if (last != 0 && now < last + kUpdateCheckInterval) return;
    // Holding the alternate key skips the check without stamping, so the next call tries again.
    if (environment.currentModifierFlags() & NSAlternateKeyMask) return;
    // Stamped and synchronized first, so a check that throws still uses up this interval.
    ReportedByStore(preferences.setValue("LastUpdateCheck", PropertyList(static_cast<SInt32>(now)),
                                         kCFPreferencesCurrentApplication));
    ReportedByStore(preferences.synchronize(kCFPreferencesCurrentApplication));
    // A check that cannot start is tried again next week; the launch goes on.
    try {
        environment.checkVersion(false);
    } catch (...) {
    }
}

void VersionCheck::checkAsked() {
    fServices.environment.checkVersion(true);
}

void VersionCheck::answered(const NSNotification& notification) {
    const std::optional<bool> major = NewVersionAlert::majorUpdateIn(notification);
    // A notification without the major-update flag is ignored.
    if (!major) return;
    if (!fNewVersionAlert)
        fNewVersionAlert = std::make_unique<NewVersionAlert>(
            NewVersionAlert::Services{fServices.defaults, fServices.sheetWindow, fServices.linkHomepage});
    fNewVersionAlert->newVersionAvailable(*major);
}
