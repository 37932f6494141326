#include "Source/MainWindowSettings.h"

#include "Source/ApplicationServices.h"
#include "Source/MainWindowSettingsHost.h"
#include "Source/PlayerCommands.h"
#include "Source/RatingView.h"
#include "Source/TapView.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/Image.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Bundle.h"

namespace {

std::string localized(const char* key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

}  // namespace

MainWindowSettings::MainWindowSettings(MainWindowSettingsHost& host, ApplicationServices& services,
                                       Outlets outlets)
    : fHost(host), fServices(services), fOutlets(outlets) {}

void MainWindowSettings::windowStyleChanged() {
    Window& window = fOutlets.window;
    if (!fServices.boolForKey(kMakeFloatingWindowKey)) {
        window.setLevel(CGWindowLevelForKey(kCGNormalWindowLevelKey));
        return;
    }
    window.setLevel(CGWindowLevelForKey(kCGFloatingWindowLevelKey));
    // Made key only where that brings it in front: another window of this program that has the
    // keys (the Preferences window whose check box changed the setting) is kept above the
    // floating window, so the keys would go to a window hidden behind it.
    const QWidget* key = Application::sharedApplication().keyWindow();
    if (!key || key == &window) window.makeKeyAndOrderFront();
}

void MainWindowSettings::halfStarRatingChanged() {
    bool halfStars = false;
    if (fServices.boolForKey(kAllowHalfStarRatingKey)) {
        auto player = fServices.playerPreference("allow-half-stars");
        halfStars = player && player->boolean().value_or(player->integer().value_or(0) != 0);
    }
    fOutlets.ratingView.setHalfStars(halfStars);
}

void MainWindowSettings::updateMetronome() {
    fOutlets.metronomeButton.setImage(
        NSImage::imageNamed(fHost.metronomeIsPlaying() ? "metronome_stopc.png" : "metronome_startc.png"));
}

void MainWindowSettings::setupSkipTooltips() {
    // The seconds the commands will use, not the text as stored: "abc" would promise no seek.
    const std::string seconds = std::to_string(
        PlayerCommands::advanceSecondsFrom(fServices.stringForKey(PlayerCommands::kAdvanceSecondsKey)));
    auto fill = [&](const char* format) {
        std::string text = localized(format);
        if (auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, seconds);
        return text;
    };
    fOutlets.skipForwardButton.setToolTip(fill("Skip forward %@ seconds"));
    fOutlets.skipNextButton.setToolTip(fill("Skip to %@ seconds into next track"));
}

void MainWindowSettings::updateMinMaxBPM() {
    fOutlets.tapView.updateMinMaxBPM();
    fOutlets.tapView.setNeedsDisplay();
}

void MainWindowSettings::updateMetronomeStyle() {
    fOutlets.tapView.updateMetronomeStyle();
    fOutlets.tapView.setNeedsDisplay();
}
