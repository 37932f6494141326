/*
 * Loads the click sounds named in the user settings from the bundle's Sounds folder as .aiff files
 * and plays them on request. Each sound is kept as a low-latency and a fallback pair in atomic
 * shared pointers. The update methods swap in new pointers on the main thread, while a click,
 * possibly on the metronome's thread, loads each pointer once and keeps it for the whole play. A
 * nonzero result from a low-latency play sets fAudioQueueScrewedUp; from then on only the fallback
 * copies play until updateTapSound clears it.
 */
#include "Source/ClickSounds.h"

#include "Source/ApplicationServices.h"
#include "Source/ClickSoundsHost.h"
#include "Source/UKSound.h"
#include "platform/AudioToolbox/NSSound.h"
#include "platform/Foundation/Bundle.h"

ClickSounds::ClickSounds(ClickSoundsHost& host, ApplicationServices& services)
    : fHost(host), fServices(services) {}

ClickSounds::~ClickSounds() = default;

std::optional<std::string> ClickSounds::soundPath(const char* key) const {
    auto name = fServices.stringForKey(key);
    // No setting means no path, so both copies become null and that click is silent.
    if (!name) return std::nullopt;
    return NSBundle::mainBundle().pathForResource(*name, "aiff", "Sounds");
}

void ClickSounds::updateTapSound() {
    // Cleared before the reload, so a new tap sound gets another try on the low-latency path.
    fAudioQueueScrewedUp = false;
    auto path = soundPath("TapSound");
    fMetronomeSound.store(path ? fServices.makeNSSound(*path) : nullptr);
    fUKMetronomeSound.store(path ? fServices.makeUKSound(*path) : nullptr);
}

void ClickSounds::updateAlternateSound() {
    auto path = soundPath("AlternateSound");
    fAlternateSound.store(path ? fServices.makeNSSound(*path) : nullptr);
    fUKAlternateSound.store(path ? fServices.makeUKSound(*path) : nullptr);
}

void ClickSounds::updateSoundOptions() {
    // Stored in atomics, so the metronome's thread reads the new choices without a lock.
    fPlayClick = fServices.boolForKey("PlayClickOnTap");
    fPlayAlternate = fServices.boolForKey("PlayAlternate");
    fAlternateBeat = static_cast<long>(fServices.integerForKey("AlternateBeat"));
    fHost.setTapAreaPlaysClick(fPlayClick);
}

void ClickSounds::playSound(const std::atomic<std::shared_ptr<UKSound>>& low,
                            const std::atomic<std::shared_ptr<NSSound>>& copy) {
    if (fAudioQueueScrewedUp) {
        if (auto sound = copy.load()) sound->play();
        return;
    }
    auto sound = low.load();  // held for the whole play, whatever the main thread swaps in
    // A sound not loaded yet is skipped silently and is not taken as a failure; only a nonzero
    // play result switches to the copies.
    if (sound && sound->isLoaded() && sound->play() != 0) fAudioQueueScrewedUp = true;
}

void ClickSounds::playMetronomeClickOnly() {
    if (!fPlayClick) return;
    playSound(fUKMetronomeSound, fMetronomeSound);
}

void ClickSounds::playMetronomeClick() {
    if (!fPlayClick) return;
    playSound(fUKMetronomeSound, fMetronomeSound);
    fHost.pulse();
}

void ClickSounds::playMetronomeClickForBeat(long beat) {
    // The accent wins over the tap click and plays even with taps silent. Example: with
    // AlternateBeat 1, beat 1 plays the accent and beat 2 the tap sound.
    if (fPlayAlternate && beat == fAlternateBeat.load(std::memory_order_relaxed))
        playSound(fUKAlternateSound, fAlternateSound);
    else if (fPlayClick)
        playSound(fUKMetronomeSound, fMetronomeSound);
}
