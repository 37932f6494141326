/*
 * Decides, for each new track, whether and how to tell the user about a missing or untrusted
 * tempo, and runs the notice window's life. notify cancels the pending hide and hides any shown
 * notice, then returns early when this program is active or the player is active. Otherwise it
 * uses the window, attention request, sound and desktop notification the settings ask for. The
 * notice view is built once and reused; each showNotifyWindow wraps it in a new window and
 * schedules its hide. hideNotifyWindow moves the window into mFading until its fade ends;
 * dismissAtOnce drops everything at once.
 */
#include "Source/NoTempoNotifier.h"

#include "Source/ApplicationServices.h"
#include "Source/ArtworkImageView.h"
#include "Source/NoBPMView.h"
#include "Source/NoTempoNotifierHost.h"
#include "Source/NotifyNoBPMWindow.h"
#include "Source/PlayerStatus.h"
#include "Source/RatingView.h"
#include "platform/AppKit/Color.h"
#include "platform/AppKit/Font.h"
#include "platform/AppKit/TextField.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/RunLoop.h"
#include "platform/Foundation/Scheduler.h"

namespace {

constexpr const char* kHideSelector = "hideNotifyWindow";

std::string localized(const char* key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

std::string filled(const char* format, const std::string& name) {
    std::string text = localized(format);
    // Only the first "%@" is replaced; text without one comes back unchanged.
    if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

}  // namespace

NoTempoNotifier::NoTempoNotifier(NoTempoNotifierHost& host, ApplicationServices& services,
                                 PlayerStatus& model)
    : mHost(host), mServices(services), mModel(model) {}

NoTempoNotifier::~NoTempoNotifier() {
    dismissAtOnce();  // hands the panel back before the panel goes
}

void NoTempoNotifier::buildNotifyView() {
    // The fields below are created with this view as parent, and the raw pointers to them are used
    // only while mNotifyView exists.
    mNotifyView = std::make_unique<View>(NSRect{{0, 0}, {300, 80}}, nullptr);
    mArtworkView = new ArtworkImageView(NSRect{{8, 8}, {64, 64}}, mNotifyView.get());
    mNameField = new TextField(mNotifyView.get());
    mNameField->setFrameRect(NSRect{{80, 54}, {184, 18}});
    mNameField->setNSFont(NSFont::boldSystemFontOfSize(12));
    mArtistField = new TextField(mNotifyView.get());
    mArtistField->setFrameRect(NSRect{{80, 38}, {212, 16}});
    mAlbumField = new TextField(mNotifyView.get());
    mAlbumField->setFrameRect(NSRect{{80, 22}, {212, 16}});
    for (TextField* field : {mNameField, mArtistField, mAlbumField}) {
        field->setEditable(false);
        field->setBordered(false);
        field->setDrawsBackground(false);
        field->setTextColor(NSColor::whiteColor());
    }
    mRatingView = new RatingView(NSRect{{80, 6}, {60, 12}}, mNotifyView.get());
    mNoBPMImage = new NoBPMView(NSRect{{268, 48}, {24, 24}}, mNotifyView.get());
}

void NoTempoNotifier::notify() {
    // Cancelling first keeps the previous track's timer from hiding a new notice early. Hiding
    // before the checks removes the old notice even when no new one follows.
    cancelPreviousPerformRequestsWithTarget(this, kHideSelector, nullptr);
    hideNotifyWindow();

    const bool doNotify = mServices.boolForKey("DoNotify");
    const SInt64 type = mServices.integerForKey("NotifyType");
    // Only type 1 gives the window and type 0 the desktop notification. The attention request and
    // the sound below depend only on their own settings, not on "DoNotify".
    const bool windowWanted = doNotify && type == 1;
    const bool userNotificationWanted = doNotify && type == 0;

    if (mHost.applicationIsActive()) return;
    if (mServices.boolForKey("NotifyIfiTunesInactive") && mHost.iTunesIsActive()) return;

    bool unreliable = false;
    // A track with a tempo is reported only when skepticism is on, "KeepTrack" was on and this
    // program did not set that tempo. For example, tempo 120 with all three conditions met gives
    // the "unreliable" notice.
    if (mModel.trackBPM() != 0) {
        if (!mServices.boolForKey("NotifyBPMSkeptical") || !mHost.keepTrack() ||
            mHost.trackPreviouslyAssigned())
            return;
        unreliable = true;
    }

    if (windowWanted) showNotifyWindow();
    if (mServices.boolForKey("NotifyBounceIcon"))
        mHost.requestUserAttention(mServices.boolForKey("NotifyBounceRepeat"));
    // A repeating sound is not played here. A missing or empty sound name plays nothing.
    if (mServices.boolForKey("NotifyPlaySound") && !mServices.boolForKey("NotifySoundRepeat"))
        if (auto sound = mServices.stringForKey("NotifySound"); sound && !sound->empty())
            mHost.playSystemSound(*sound);
    if (userNotificationWanted) {
        const std::string& track = mModel.trackName();
        // The unreliable case puts its text in the subtitle, the missing case in the informative
        // text.
        if (unreliable)
            mHost.deliverUserNotification(
                localized("BPM value is unreliable"),
                filled("%@ has a BPM value that was not determined by Beatwick.", track), "");
        else
            mHost.deliverUserNotification(localized("BPM value is missing"), "",
                                          filled("%@ does not have a BPM value.", track));
    }
}

void NoTempoNotifier::showNotifyWindow() {
    if (!mNotifyView) buildNotifyView();
    mRatingView->setHalfStars(mHost.ratingViewHasHalfStars());
    mRatingView->setFontSize(10);
    mRatingView->setReadOnly(true);
    mRatingView->setRating(mModel.trackRating());
    mNameField->setStringValue(mModel.trackName());
    mArtistField->setStringValue(mModel.trackArtist());
    mAlbumField->setStringValue(mModel.trackAlbum());
    mArtworkView->setImage(mModel.artworkForNotify());
    mArtworkView->setDrawBorder(false);

    // A window still fading out gives the panel up to the new one.
    mNotifyWindow = NotifyNoBPMWindow::initWithView(mNotifyView.get());
    // When no window can be made, nothing is shown and no hide is scheduled.
    if (!mNotifyWindow) return;
    mNotifyWindow->displayOrCloseWindow();
    // The task is keyed by kHideSelector, so the next notify can cancel it.
    performSelector(this, kHideSelector, nullptr, kNoticeSeconds, [this] { hideNotifyWindow(); });
}

void NoTempoNotifier::dismissAtOnce() {
    cancelPreviousPerformRequestsWithTarget(this);
    mNotifyWindow.reset();
    mFading.clear();
}

void NoTempoNotifier::hideNotifyWindow() {
    if (!mNotifyWindow) return;
    NotifyNoBPMWindow* closing = mNotifyWindow.get();
    // The unique_ptr in mFading keeps the window alive, so `closing` stays valid while a new
    // notice takes mNotifyWindow.
    mFading.push_back(std::move(mNotifyWindow));
    closing->didFadeOut = [this, closing] {
        // Destroyed from the event loop, not from inside its own fade step.
        Scheduler::current().post([this, closing, alive = std::weak_ptr<bool>(mAlive)] {
            // mAlive dies with the notifier, so an expired pointer means mFading is gone too.
            if (alive.expired()) return;
            // The window is matched by address. After dismissAtOnce has cleared the list, nothing
            // matches and nothing happens.
            std::erase_if(mFading, [closing](const auto& window) { return window.get() == closing; });
        });
    };
    // A window that is no longer open is not faded; it goes straight to its removal.
    if (closing->isOpen())
        closing->displayOrCloseWindow();
    else
        closing->didFadeOut();
}
