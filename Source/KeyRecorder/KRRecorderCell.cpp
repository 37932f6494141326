/*
 * Implements the shortcut recorder's cell: it holds one key combo (Cocoa modifier flags and a key
 * code), records a new one from key events, keeps it in user defaults under an autosave name and
 * in an archive dictionary, and draws itself in a regular or an animated style. A click on the
 * body or a space starts recording, directly or through a timed transition; performKeyEquivalent
 * then takes the next key, cancels on the cancel keys, asks the validator (which asks the
 * delegate) whether the combo is taken, stores it, tells the delegate, autosaves and ends
 * recording. While recording with global hot keys on, a symbolic hot-key mode that disables the
 * desktop's shortcuts is pushed; its token is popped on end, window deactivation, a refusal alert
 * and destruction. The mouse, key and transition state fields are read back by the drawing code on
 * each redraw.
 */
#include "Source/KeyRecorder/KRRecorderCell.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QPalette>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

#include "Source/KeyRecorder/KRSharedImageProvider.h"
#include "Source/KeyRecorder/KeyComboText.h"
#include "platform/AppKit/Alert.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/BezierPath.h"
#include "platform/AppKit/Gradient.h"
#include "platform/AppKit/GraphicsContext.h"
#include "platform/AppKit/Image.h"
#include "platform/AppKit/KeyCodes.h"
#include "platform/AppKit/View.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/RunLoop.h"
#include "platform/Foundation/UserDefaults.h"

namespace {

// Only these five masks count as modifiers, both for validity and for required flags.
constexpr uint64_t kModifierFlagsMask =
    NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask | NSFunctionKeyMask;
// Progress at which a transition completes; each tick adds kTransitionStep.
constexpr double kTransitionDone = 0.998;
constexpr CGFloat kButtonSize = 14;
constexpr CGFloat kTextInset = 6;
constexpr CGFloat kLabelFontSize = 10;
constexpr CGFloat kSmallFontSize = 11;
// Name under which transition ticks are scheduled and cancelled.
constexpr const char* kTickSelector = "transitionTick";
// Joins escape and backspace in the default cancel set.
constexpr int kKeyCodeForwardDelete = 117;

constexpr NSColor kWindowFrameColor = NSColor::colorWithCalibratedWhite(0.6, 1.0);
constexpr NSColor kDisabledTextColor = NSColor::colorWithCalibratedWhite(0.5, 1.0);

// Moves each colour channel towards 1 by level and keeps alpha: red 0.4 at level 0.5 gives 0.4 +
// 0.6 × 0.5 = 0.7.
NSColor highlightWithLevel(const NSColor& c, double level) {
    return {c.redComponent() + (1 - c.redComponent()) * level,
            c.greenComponent() + (1 - c.greenComponent()) * level,
            c.blueComponent() + (1 - c.blueComponent()) * level, c.alphaComponent()};
}

// Text on the recording background must reach the contrast that the accessibility guidelines ask
// of body text, with relative luminance and contrast ratio as they define them.
constexpr double kLegibleContrast = 4.5;

// Each channel is linearised before weighting, so white gives 1 and black 0.
double luminance(const NSColor& c) {
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redComponent()) + 0.7152 * linear(c.greenComponent()) +
           0.0722 * linear(c.blueComponent());
}

// Symmetric in its arguments; black against white gives (1 + 0.05) / (0 + 0.05) = 21.
double contrast(const NSColor& a, const NSColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Source-over compositing of top by its alpha onto bottom, always opaque: black at alpha 0.2 over
// white gives 0.8 in each channel.
NSColor over(const NSColor& top, const NSColor& bottom) {
    const double a = top.alphaComponent();
    const auto mix = [a](double t, double b) { return t * a + b * (1 - a); };
    return {mix(top.redComponent(), bottom.redComponent()),
            mix(top.greenComponent(), bottom.greenComponent()),
            mix(top.blueComponent(), bottom.blueComponent()), 1};
}

struct RecordingLook {
    NSGradient background;
    NSColor text;
};

// The recording background as it shows (the gradient over the window, darkened by the snapback
// button's overlay) with the text colour, black or white, that reads best on it; where even that
// one falls short, the gradient moves away from it until the text is legible at both its ends.
RecordingLook legibleRecordingLook(const NSGradient& gradient, const NSColor& window, double overlay) {
    // Only the two end stops are tested; colours between them are not checked.
    const NSColor stops[] = {gradient.interpolatedColorAtLocation(0),
                             gradient.interpolatedColorAtLocation(1)};
    // Black text is helped by lightening the stops, white text by darkening them.
    const auto moved = [](const NSColor& stop, const NSColor& text, double level) {
        return text == NSColor::blackColor() ? highlightWithLevel(stop, level) : stop.shadowWithLevel(level);
    };
    // Lowest contrast of the text over either stop, each moved by level, laid over the window and
    // then under the overlay, in the order they are drawn.
    const auto weakest = [&](const NSColor& text, double level) {
        double least = std::numeric_limits<double>::max();
        for (const NSColor& stop : stops) {
            const NSColor shown = over(NSColor::blackColor().colorWithAlphaComponent(overlay),
                                       over(moved(stop, text, level), window));
            least = std::min(least, contrast(shown, text));
        }
        return least;
    };
    // On a tie black text is chosen.
    const NSColor text = weakest(NSColor::blackColor(), 0) >= weakest(NSColor::whiteColor(), 0)
                             ? NSColor::blackColor()
                             : NSColor::whiteColor();
    // Steps of 0.05, at most twenty; at level 1 the look is returned even if it still falls short
    // of the target.
    double level = 0;
    while (level < 1 && weakest(text, level) < kLegibleContrast) level = std::min(1.0, level + 0.05);
    return {NSGradient(moved(stops[0], text, level), moved(stops[1], text, level)), text};
}

// Built from the palette's highlight at alpha 0.9, so the window shows through it, which is why
// legibleRecordingLook lays the stops over the window colour.
std::shared_ptr<const NSGradient> makeRecordingGradient() {
    const QColor selected = QApplication::palette().color(QPalette::Highlight);
    const NSColor base(selected.redF(), selected.greenF(), selected.blueF(), 0.9);
    return std::make_shared<NSGradient>(base.shadowWithLevel(0.2), highlightWithLevel(base, 0.2));
}

// One set is shared by all cells and their copies through the shared pointer.
std::shared_ptr<const std::set<int>> defaultCancelSet() {
    static const auto keys = std::make_shared<const std::set<int>>(
        std::set<int>{kKeyCodeEscape, kKeyCodeBackspace, kKeyCodeForwardDelete});
    return keys;
}

// Uppercased through QString rather than byte by byte, so non-ASCII characters in the UTF-8 text
// are handled.
std::string upperCased(const std::string& text) {
    return QString::fromStdString(text).toUpper().toStdString();
}

// Absent keys and entries of another type both give nullopt.
std::optional<std::string> stringValue(const PropertyList::Dictionary& d, const char* key) {
    const auto found = d.find(key);
    if (found == d.end() || !found->second.string()) return std::nullopt;
    return *found->second.string();
}

std::optional<int64_t> integerValue(const PropertyList::Dictionary& d, const char* key) {
    const auto found = d.find(key);
    if (found == d.end() || !found->second.isNumber()) return std::nullopt;
    return found->second.integer();
}

}  // namespace

// The validator is bound to this cell and calls back into shortcutValidator.
KRRecorderCell::KRRecorderCell()
    : mValidator(this),
      mCancelCharacterSet(defaultCancelSet()),
      mRecordingGradient(makeRecordingGradient()) {}

// Copies every setting and state field, but the validator is rebound to the copy, and the copy
// starts outside any transition because no tick is scheduled for it.
KRRecorderCell::KRRecorderCell(const KRRecorderCell& other)
    : KRValidatorDelegate(),
      mControlView(other.mControlView),
      mDelegate(other.mDelegate),
      mValidator(this),
      mDefaults(other.mDefaults),
      mKeyCombo(other.mKeyCombo),
      mHasKeyChars(other.mHasKeyChars),
      mKeyChars(other.mKeyChars),
      mKeyCharsIgnoringModifiers(other.mKeyCharsIgnoringModifiers),
      mAllowedFlags(other.mAllowedFlags),
      mRequiredFlags(other.mRequiredFlags),
      mRecordingFlags(other.mRecordingFlags),
      mAllowsKeyOnly(other.mAllowsKeyOnly),
      mEscapeKeysRecord(other.mEscapeKeysRecord),
      mCancelCharacterSet(other.mCancelCharacterSet),
      mStyle(other.mStyle),
      mIsAnimating(other.mIsAnimating),
      mEnabled(other.mEnabled),
      mIsRecording(other.mIsRecording),
      mMouseInsideTrackingArea(other.mMouseInsideTrackingArea),
      mMouseDown(other.mMouseDown),
      mTransitionProgress(other.mTransitionProgress),
      mIsAnimatingNow(false),
      mIsAnimatingTowardsRecording(other.mIsAnimatingTowardsRecording),
      mComboJustChanged(other.mComboJustChanged),
      mGlobalHotKeys(other.mGlobalHotKeys),
      // The hot-key mode belongs to the recording that pushed it; a copy must not pop it twice.
      mHotKeyModeToken(0),
      mAutosaveName(other.mAutosaveName),
      mRecordingGradient(other.mRecordingGradient) {}

KRRecorderCell::~KRRecorderCell() {
    // Pending transition ticks capture this and must not run after it is gone.
    cancelPreviousPerformRequestsWithTarget(this);
    // A recorder that goes away while recording must not leave the desktop's shortcuts off.
    if (mHotKeyModeToken) PopSymbolicHotKeyMode(mHotKeyModeToken);
}

// Value

uint64_t KRRecorderCell::filteredCocoaFlags(uint64_t flags) const {
    // Keeps the allowed bits and always adds the required modifiers: allowed Cmd|Shift, required
    // Ctrl and input Cmd|Option give Cmd|Ctrl.
    return (flags & mAllowedFlags) | (mRequiredFlags & kModifierFlagsMask);
}

bool KRRecorderCell::validModifierFlags(uint64_t flags) const {
    // Without key-only mode at least one of the five modifiers is needed.
    return mAllowsKeyOnly || (flags & kModifierFlagsMask) != 0;
}

bool KRRecorderCell::isEmpty() const {
    // Empty when the flags fail validModifierFlags or the code has no string.
    return !validModifierFlags(mKeyCombo.flags) || !KRStringForKeyCode(mKeyCombo.code);
}

void KRRecorderCell::setKeyCombo(KeyCombo combo) {
    // Recorded characters are dropped so keyChars falls back to what the code gives; the delegate
    // is told and the combo autosaved even when the value is unchanged.
    mKeyCombo = {filteredCocoaFlags(combo.flags), combo.code};
    mHasKeyChars = false;
    mKeyChars.clear();
    mKeyCharsIgnoringModifiers.clear();
    changed();
    autosave();
    setNeedsDisplay();
}

std::optional<PropertyList> KRRecorderCell::objectValue() const {
    // A combo with no flags gives no value here even when key-only mode would accept it.
    if (mKeyCombo.code == -1 || mKeyCombo.flags == 0) return std::nullopt;
    PropertyList::Dictionary value;
    value["characters"] = PropertyList(keyCharsIgnoringModifiers().value_or(std::string{}));
    value[kKeyCodeKey] = PropertyList(static_cast<long long>(mKeyCombo.code));
    value[kModifierFlagsKey] = PropertyList(static_cast<unsigned long long>(mKeyCombo.flags));
    std::optional<PropertyList> result;
    result.emplace(std::move(value));
    return result;
}

void KRRecorderCell::setObjectValue(const std::optional<PropertyList>& value) {
    const PropertyList::Dictionary* d = value ? value->dictionary() : nullptr;
    const std::optional<int64_t> code = d ? integerValue(*d, kKeyCodeKey) : std::nullopt;
    const std::optional<int64_t> flags = d ? integerValue(*d, kModifierFlagsKey) : std::nullopt;
    // Both numbers are needed; anything else clears the combo, which also notifies and autosaves.
    if (code && flags)
        setKeyCombo({static_cast<uint64_t>(*flags), *code});
    else
        setKeyCombo(kEmptyKeyCombo);
}

std::optional<std::string> KRRecorderCell::keyComboString() const {
    if (isEmpty()) return std::nullopt;
    return KRStringForCocoaModifierFlagsAndKeyCode(static_cast<uint32_t>(mKeyCombo.flags), mKeyCombo.code);
}

std::optional<std::string> KRRecorderCell::keyChars() const {
    // Event characters recorded with the combo take precedence over those derived from the code.
    if (mHasKeyChars) return mKeyChars;
    return KRStringForKeyCode(mKeyCombo.code);
}

std::optional<std::string> KRRecorderCell::keyCharsIgnoringModifiers() const {
    if (mHasKeyChars) return mKeyCharsIgnoringModifiers;
    return KRCharacterForKeyCodeAndCocoaFlags(mKeyCombo.code, static_cast<uint32_t>(mKeyCombo.flags));
}

void KRRecorderCell::changed() {
    if (mDelegate) mDelegate->shortcutRecorderCellKeyComboDidChange(*this, mKeyCombo);
}

// Settings

void KRRecorderCell::setAllowedFlags(uint64_t flags) {
    mAllowedFlags = flags;
    // Re-applying the required flags refilters the stored combo by the new allowed set.
    setRequiredFlags(mRequiredFlags);
}

void KRRecorderCell::setRequiredFlags(uint64_t flags) {
    mRequiredFlags = flags;
    // While recording only the live modifier display is refreshed; otherwise the stored combo is
    // refiltered and, if it changed and has a key code, reported and saved.
    if (mIsRecording) {
        mRecordingFlags = filteredCocoaFlags(Application::sharedApplication().currentModifierFlags());
    } else {
        const uint64_t filtered = filteredCocoaFlags(mKeyCombo.flags);
        if (filtered != mKeyCombo.flags) {
            mKeyCombo.flags = filtered;
            if (mKeyCombo.code >= 0) {
                changed();
                autosave();
            }
        }
    }
    setNeedsDisplay();
}

void KRRecorderCell::setAllowsKeyOnly(bool allows, bool escapeKeysRecord) {
    mAllowsKeyOnly = allows;
    mEscapeKeysRecord = escapeKeysRecord;
    setNeedsDisplay();
}

void KRRecorderCell::setStyle(int style) {
    // Any value but Animated falls back to Regular.
    mStyle = style == static_cast<int>(KRRecorderStyle::Animated) ? KRRecorderStyle::Animated
                                                                  : KRRecorderStyle::Regular;
    setNeedsDisplay();
}

void KRRecorderCell::setEnabled(bool enabled) {
    mEnabled = enabled;
    // Rebuilding the tracking areas removes them when disabled.
    resetTrackingRects();
    setNeedsDisplay();
}

// Autosave

std::string KRRecorderCell::autosaveKey() const {
    return KRFormat("KeyRecorder %@", {mAutosaveName});
}

NSUserDefaults& KRRecorderCell::defaults() const {
    // Injected defaults are used when set; otherwise the standard ones.
    return mDefaults ? *mDefaults : NSUserDefaults::standardUserDefaults();
}

void KRRecorderCell::setAutosaveName(const std::string& name) {
    mAutosaveName = name;
    // Loading at once lets the name adopt an already saved combo instead of overwriting it.
    loadFromAutosave();
}

void KRRecorderCell::autosave() {
    if (mAutosaveName.empty()) return;
    // The code is truncated to 16 bits; the flags are stored both as Cocoa bits and as Carbon
    // modifiers, and the characters only when they came from a key event.
    PropertyList::Dictionary saved{
        {kKeyCodeKey, PropertyList(static_cast<int>(static_cast<int16_t>(mKeyCombo.code)))},
        {kModifierFlagsKey, PropertyList(static_cast<unsigned long long>(mKeyCombo.flags))},
        {"modifiers", PropertyList(KRCocoaToCarbonFlags(static_cast<uint32_t>(mKeyCombo.flags)))},
    };
    if (mHasKeyChars) {
        saved.emplace("keyChars", PropertyList(mKeyChars));
        saved.emplace("keyCharsIgnoringModifiers", PropertyList(mKeyCharsIgnoringModifiers));
    }
    defaults().setObject(PropertyList(std::move(saved)), autosaveKey());
}

void KRRecorderCell::loadFromAutosave() {
    if (mAutosaveName.empty()) return;
    const std::optional<PropertyList> saved = defaults().objectForKey(autosaveKey());
    // With no saved entry the current combo stays; an entry without a usable code or flags clears
    // it below.
    if (!saved) return;
    const PropertyList::Dictionary* d = saved->dictionary();
    const std::optional<int64_t> code = d ? integerValue(*d, kKeyCodeKey) : std::nullopt;
    std::optional<int64_t> flags = d ? integerValue(*d, kModifierFlagsKey) : std::nullopt;
    // Entries that hold only Carbon modifiers are converted to Cocoa flags.
    if (!flags && d)
        if (const std::optional<int64_t> carbon = integerValue(*d, "modifiers"))
            flags = KRCarbonToCocoaFlags(static_cast<uint32_t>(*carbon));
    mHasKeyChars = false;
    mKeyChars.clear();
    mKeyCharsIgnoringModifiers.clear();
    if (!code || !flags) {
        mKeyCombo = kEmptyKeyCombo;
    } else {
        // Flags are refiltered by the current settings, and characters are restored only as a
        // pair; loading neither notifies the delegate nor autosaves again.
        mKeyCombo = {filteredCocoaFlags(static_cast<uint64_t>(*flags)), static_cast<int16_t>(*code)};
        const std::optional<std::string> chars = stringValue(*d, "keyChars");
        const std::optional<std::string> ignoring = stringValue(*d, "keyCharsIgnoringModifiers");
        if (chars && ignoring) {
            mHasKeyChars = true;
            mKeyChars = *chars;
            mKeyCharsIgnoringModifiers = *ignoring;
        }
    }
    setNeedsDisplay();
}

// Archive

PropertyList::Dictionary KRRecorderCell::encodeWithCoder() const {
    PropertyList::Dictionary archive{
        {"autosaveName", PropertyList(mAutosaveName)},
        {"keyComboCode", PropertyList(static_cast<int>(static_cast<int16_t>(mKeyCombo.code)))},
        {"keyComboFlags", PropertyList(static_cast<unsigned long long>(mKeyCombo.flags))},
        {"allowedFlags", PropertyList(static_cast<unsigned long long>(mAllowedFlags))},
        {"requiredFlags", PropertyList(static_cast<unsigned long long>(mRequiredFlags))},
        {"allowsKeyOnly", PropertyList(mAllowsKeyOnly)},
        {"escapeKeysRecord", PropertyList(mEscapeKeysRecord)},
        {"isAnimating", PropertyList(mIsAnimating)},
        {"style", PropertyList(static_cast<int>(mStyle))},
    };
    if (mHasKeyChars) {
        archive.emplace("keyChars", PropertyList(mKeyChars));
        archive.emplace("keyCharsIgnoringModifiers", PropertyList(mKeyCharsIgnoringModifiers));
    }
    return archive;
}

void KRRecorderCell::initWithCoder(const PropertyList::Dictionary& archive) {
    // A flag is true only when present and stored as a boolean true.
    const auto flag = [&](const char* key) {
        const auto found = archive.find(key);
        return found != archive.end() && found->second.boolean().value_or(false);
    };
    mAutosaveName = stringValue(archive, "autosaveName").value_or(std::string{});
    // Missing entries give an empty combo: flags 0 and code -1.
    mKeyCombo = {static_cast<uint64_t>(integerValue(archive, "keyComboFlags").value_or(0)),
                 static_cast<int16_t>(integerValue(archive, "keyComboCode").value_or(-1))};
    const std::optional<std::string> chars = stringValue(archive, "keyChars");
    const std::optional<std::string> ignoring = stringValue(archive, "keyCharsIgnoringModifiers");
    mHasKeyChars = chars && ignoring;
    mKeyChars = chars.value_or(std::string{});
    mKeyCharsIgnoringModifiers = ignoring.value_or(std::string{});
    // The function-key bit is always allowed, whatever the archive holds.
    mAllowedFlags =
        static_cast<uint64_t>(integerValue(archive, "allowedFlags").value_or(kKRAllowedFlagsDefault)) |
        NSFunctionKeyMask;
    mRequiredFlags = static_cast<uint64_t>(integerValue(archive, "requiredFlags").value_or(0));
    mAllowsKeyOnly = flag("allowsKeyOnly");
    mEscapeKeysRecord = flag("escapeKeysRecord");
    mIsAnimating = flag("isAnimating");
    setStyle(static_cast<int16_t>(integerValue(archive, "style").value_or(0)));
    // Runs last, so an autosaved combo replaces the archived one.
    loadFromAutosave();
}

// Keys

bool KRRecorderCell::performKeyEquivalent(const NSEvent& event) {
    // flags are the filtered modifiers the combo would get; cancel keys are checked for validity
    // on their raw modifiers instead.
    const uint64_t flags = filteredCocoaFlags(event.modifierFlags);
    const bool snapback = mCancelCharacterSet->count(event.keyCode) > 0;
    const bool valid = validModifierFlags(snapback ? event.modifierFlags : flags);

    // Space while idle starts recording and is consumed.
    if (!mIsRecording && event.characters == " ") {
        startRecordingTransition();
        return true;
    }

    if (mIsRecording && (snapback || valid)) {
        // A cancel key cancels when its modifiers are invalid, or when pressed bare (fn aside)
        // with key-only allowed and escapeKeysRecord off. So with key-only allowed, bare Escape
        // cancels when escapeKeysRecord is false and is recorded when it is true, while
        // Cmd-Escape, with Cmd allowed, is recorded.
        const bool cancels =
            snapback &&
            (!valid || ((flags & ~NSFunctionKeyMask) == 0 && mAllowsKeyOnly && !mEscapeKeysRecord));
        if (!cancels) {
            const std::string characters = upperCased(event.charactersIgnoringModifiers);
            // A dead key types nothing yet, and a key without a code could never be shown or
            // registered: neither can become a shortcut.
            if (characters.empty() || event.keyCode == kNoKeyCode) {
                NSBeep();
            } else {
                NSError error;
                // The validator takes Carbon flags; a taken combo leaves recording open after the
                // alert.
                if (mValidator.isKeyCodeAndFlagsTaken(
                        event.keyCode, KRCocoaToCarbonFlags(static_cast<uint32_t>(flags)), &error)) {
                    refuse(event, std::move(error));
                    return true;
                }
                mKeyCombo = {flags, event.keyCode};
                mHasKeyChars = true;
                mKeyChars = event.characters;
                mKeyCharsIgnoringModifiers = event.charactersIgnoringModifiers;
                changed();
                autosave();
                // Keeps the idle layer fully shown while the animated style returns from
                // recording.
                mComboJustChanged = true;
            }
        }
        // Cancelling, a beep and a new combo all end recording the same way.
        mRecordingFlags = 0;
        endRecordingTransition();
        resetTrackingRects();
        setNeedsDisplay();
        return true;
    }

    if (isFirstResponder() && mEnabled && event.firstCharacter() == u' ') startRecordingTransition();
    return false;
}

void KRRecorderCell::refuse(const NSEvent& event, NSError error) {
    const auto carbon = KRCocoaToCarbonFlags(static_cast<uint32_t>(filteredCocoaFlags(event.modifierFlags)));
    // Some refusals come without a reason (unreadable desktop bindings); an alert must still say
    // what was refused.
    if (error.localizedDescription.empty()) {
        error.domain = NSCocoaErrorDomain;
        error.localizedDescription =
            KRFormat(KRLocalizedString("The key combination %@ can't be used!"),
                     {KRStringForCarbonModifierFlagsAndKeyCode(carbon, event.keyCode)});
        error.localizedRecoverySuggestion =
            KRFormat(KRLocalizedString("The key combination \"%@\" can't be used because %@."),
                     {KRReadableStringForCarbonModifierFlagsAndKeyCode(carbon, event.keyCode),
                      KRLocalizedString("it's already used")});
        error.localizedRecoveryOptions = {KRLocalizedString("OK")};
    }
    NSAlert alert = alertWithNonRecoverableError(error);
    alert.alertStyle = NSAlertStyle::Critical;
    // The alert needs the keyboard that the recording holds.
    const bool grabbing = mHotKeyModeToken != 0;
    if (grabbing) {
        PopSymbolicHotKeyMode(mHotKeyModeToken);
        mHotKeyModeToken = 0;
    }
    alert.runModal();
    // The window's return from the alert may have taken the keyboard again already.
    if (grabbing && mIsRecording && !mHotKeyModeToken)
        mHotKeyModeToken = PushSymbolicHotKeyMode(kHIHotKeyModeAllDisabled, mControlView);
    // Modifiers may have changed while the alert was up, so the live display is read afresh.
    mRecordingFlags = filteredCocoaFlags(Application::sharedApplication().currentModifierFlags());
    setNeedsDisplay();
}

void KRRecorderCell::flagsChanged(const NSEvent& event) {
    if (!mIsRecording) return;
    mRecordingFlags = filteredCocoaFlags(event.modifierFlags);
    setNeedsDisplay();
}

bool KRRecorderCell::shortcutValidator(KRValidator&, int keyCode, uint32_t cocoaFlags, std::string& reason) {
    // Without a delegate nothing counts as taken.
    return mDelegate &&
           mDelegate->shortcutRecorderCellIsKeyCodeAndFlagsTaken(*this, keyCode, cocoaFlags, reason);
}

// Recording and its transitions

bool KRRecorderCell::animatesTransitions() const {
    // Needs both the archived isAnimating setting and the Animated style.
    return mIsAnimating && mStyle == KRRecorderStyle::Animated;
}

void KRRecorderCell::startRecordingTransition() {
    // Ignored while recording unless an ending transition is running; a start then restarts the
    // transition towards recording from 0.
    if (mIsRecording && !mIsAnimatingNow) return;
    if (animatesTransitions())
        beginTransition(true);
    else
        startRecording();
}

void KRRecorderCell::endRecordingTransition() {
    if (animatesTransitions())
        beginTransition(false);
    else
        endRecording();
}

void KRRecorderCell::beginTransition(bool towardsRecording) {
    mIsAnimatingTowardsRecording = towardsRecording;
    mIsAnimatingNow = true;
    mTransitionProgress = 0;
    // Cancelling first keeps a single tick chain, so a reversed transition does not advance at
    // double speed.
    cancelPreviousPerformRequestsWithTarget(this, kTickSelector, nullptr);
    performSelector(this, kTickSelector, nullptr, kTransitionTickSeconds, [this] { transitionTick(); });
}

void KRRecorderCell::transitionTick() {
    // Recording state changes only when the transition completes, so mIsRecording keeps its old
    // value while it runs.
    mTransitionProgress += kTransitionStep;
    if (mTransitionProgress >= kTransitionDone) {
        mIsAnimatingNow = false;
        mTransitionProgress = 0;
        if (mIsAnimatingTowardsRecording)
            startRecording();
        else
            endRecording();
        return;
    }
    setNeedsDisplay();
    performSelector(this, kTickSelector, nullptr, kTransitionTickSeconds, [this] { transitionTick(); });
}

void KRRecorderCell::startRecording() {
    // A second start would push a second hot-key mode that no end ever pops.
    if (mIsRecording) return;
    mIsRecording = true;
    // Starts from the required modifiers, so they show before any key is held.
    mRecordingFlags = filteredCocoaFlags(0);
    // Only with global hot keys does recording switch the desktop's shortcuts off.
    if (mGlobalHotKeys) mHotKeyModeToken = PushSymbolicHotKeyMode(kHIHotKeyModeAllDisabled, mControlView);
    resetTrackingRects();
    setNeedsDisplay();
}

void KRRecorderCell::endRecording() {
    mIsRecording = false;
    mComboJustChanged = false;
    if (mHotKeyModeToken) {
        PopSymbolicHotKeyMode(mHotKeyModeToken);
        mHotKeyModeToken = 0;
    }
    resetTrackingRects();
    setNeedsDisplay();
}

void KRRecorderCell::windowActivationChanged(bool active) {
    // The desktop's shortcuts come back while the window is inactive and go off again on return if
    // recording continues.
    if (!active && mHotKeyModeToken) {
        PopSymbolicHotKeyMode(mHotKeyModeToken);
        mHotKeyModeToken = 0;
    } else if (active && mIsRecording && mGlobalHotKeys && !mHotKeyModeToken) {
        mHotKeyModeToken = PushSymbolicHotKeyMode(kHIHotKeyModeAllDisabled, mControlView);
    }
}

void KRRecorderCell::resignFirstResponder() {
    // Also reverses a transition that is still heading towards recording.
    if (mIsRecording || (mIsAnimatingNow && mIsAnimatingTowardsRecording)) endRecordingTransition();
}

// Mouse

NSRect KRRecorderCell::removeButtonRectForFrame(const NSRect& frame) const {
    // No remove button when there is nothing to remove or the cell is disabled; the empty rect
    // also drops its tracking area and its text space.
    if (isEmpty() || !mEnabled) return NSRect{};
    return NSMakeRect(NSMaxX(frame) - kButtonSize - 4, NSMidY(frame) - kButtonSize / 2, kButtonSize,
                      kButtonSize);
}

NSRect KRRecorderCell::snapbackRectForFrame(const NSRect& frame) const {
    // Always present; sits 2 rather than 4 from the right edge and one unit lower.
    return NSMakeRect(NSMaxX(frame) - kButtonSize - 2, NSMidY(frame) - kButtonSize / 2 - 1, kButtonSize,
                      kButtonSize);
}

void KRRecorderCell::mouseDown(NSPoint local) {
    const NSRect button = mIsRecording ? snapbackRectForFrame(frame()) : removeButtonRectForFrame(frame());
    mMouseInsideTrackingArea = NSPointInRect(local, button);
    // Only a press that starts inside the button counts as held.
    if (mMouseInsideTrackingArea) mMouseDown = true;
    setNeedsDisplay();
}

void KRRecorderCell::mouseDragged(NSPoint local) {
    const NSRect button = mIsRecording ? snapbackRectForFrame(frame()) : removeButtonRectForFrame(frame());
    mMouseInsideTrackingArea = NSPointInRect(local, button);
    setNeedsDisplay();
}

void KRRecorderCell::mouseUp(NSPoint local) {
    const NSRect whole = frame();
    const NSRect button = mIsRecording ? snapbackRectForFrame(whole) : removeButtonRectForFrame(whole);
    NSRect rest = whole;
    // The body excludes the button and the 4-unit gap before it.
    if (!NSIsEmptyRect(button)) rest.size.width -= button.size.width + 4;
    mMouseDown = false;
    mMouseInsideTrackingArea = NSPointInRect(local, button);
    // Releasing on the button cancels recording (snapback) or clears the combo (remove); releasing
    // on the body starts recording when idle and enabled.
    if (mMouseInsideTrackingArea) {
        if (mIsRecording)
            endRecordingTransition();
        else
            setKeyCombo(kEmptyKeyCombo);
    } else if (NSPointInRect(local, rest) && !mIsRecording && mEnabled) {
        startRecordingTransition();
    }
    // Takes focus through the enclosing window when there is one, else directly through Qt.
    if (mEnabled && mControlView) {
        if (Window* window = mControlView->enclosingWindow())
            window->makeFirstResponder(mControlView);
        else
            mControlView->setFocus(Qt::MouseFocusReason);
    }
    resetTrackingRects();
    setNeedsDisplay();
}

void KRRecorderCell::mouseEntered(const std::string&) {
    mMouseInsideTrackingArea = true;
    setNeedsDisplay();
}

void KRRecorderCell::mouseExited(const std::string&) {
    mMouseInsideTrackingArea = false;
    setNeedsDisplay();
}

void KRRecorderCell::resetTrackingRects() {
    if (!mControlView) return;
    mControlView->removeTrackingAreas(kRemoveArea);
    mControlView->removeTrackingAreas(kSnapbackArea);
    if (!mEnabled) return;
    const NSRect button = mIsRecording ? snapbackRectForFrame(frame()) : removeButtonRectForFrame(frame());
    if (NSIsEmptyRect(button)) return;
    // The mouse may already be over the new button and no entered event would report it, so the
    // state is set here.
    const bool inside = NSPointInRect(mouseLocation(), button);
    mControlView->addTrackingArea({button, mIsRecording ? kSnapbackArea : kRemoveArea, inside});
    mMouseInsideTrackingArea = inside;
}

// The view

bool KRRecorderCell::isFirstResponder() const {
    return mControlView && mControlView->hasFocus();
}

NSRect KRRecorderCell::frame() const {
    return mControlView ? mControlView->bounds() : NSRect{};
}

NSPoint KRRecorderCell::mouseLocation() const {
    // Returns (-1, -1), outside the bounds, when the mouse is elsewhere.
    if (!mControlView || !mControlView->underMouse()) return {-1, -1};
    const QPointF at = mControlView->mapFromGlobal(QCursor::pos());
    // Flips Qt's top-down y to a bottom-up one: height 22 and Qt y 5 give 17.
    return {at.x(), mControlView->height() - at.y()};
}

void KRRecorderCell::setNeedsDisplay() const {
    if (mControlView) mControlView->setNeedsDisplay();
}

// Drawing

std::string KRRecorderCell::displayedText() const {
    return mIsRecording ? recordingText() : idleText();
}

std::string KRRecorderCell::recordingText() const {
    // With valid live modifiers their symbols show, or the prompt when there are none in key-only
    // mode; otherwise hovering the snapback offers the old shortcut.
    if (validModifierFlags(mRecordingFlags)) {
        const std::string symbols = KRStringForCocoaModifierFlags(static_cast<uint32_t>(mRecordingFlags));
        return symbols.empty() ? KRLocalizedString("Type shortcut") : symbols;
    }
    return KRLocalizedString(mMouseInsideTrackingArea ? "Use old shortcut" : "Type shortcut");
}

std::string KRRecorderCell::idleText() const {
    if (isEmpty()) return KRLocalizedString("Click to record shortcut");
    return keyComboString().value_or(std::string{});
}

void KRRecorderCell::updateRecordingGradient() {
    mRecordingGradient = makeRecordingGradient();
    setNeedsDisplay();
}

void KRRecorderCell::drawText(const std::string& text, const NSRect& rect, CGFloat fontSize,
                              const NSColor& color) {
    GraphicsContext* context = GraphicsContext::currentContext();
    // Nothing is drawn without a context or without room.
    if (!context || rect.size.width <= 0) return;
    TextAttributes attributes;
    attributes.font = NSFont::systemFontOfSize(fontSize);
    attributes.color = color;
    const QFontMetricsF metrics(attributes.font.toQFont());
    // Text too wide is elided on the right, then centred in rect.
    const std::string shown =
        metrics.elidedText(QString::fromStdString(text), Qt::ElideRight, rect.size.width).toStdString();
    const NSSize size = sizeWithAttributes(shown, attributes);
    context->drawString(shown,
                        {rect.origin.x + (rect.size.width - size.width) / 2,
                         rect.origin.y + (rect.size.height - size.height) / 2},
                        attributes);
}

void KRRecorderCell::drawWithFrame(const NSRect& frame, bool showsFocusRing) {
    if (!GraphicsContext::currentContext()) return;
    if (mStyle == KRRecorderStyle::Animated)
        drawAnimated(frame, showsFocusRing);
    else
        drawRegular(frame, showsFocusRing);
}

void KRRecorderCell::drawIdleLayer(const NSRect& frame) {
    const NSRect button = removeButtonRectForFrame(frame);
    if (!NSIsEmptyRect(button)) {
        // While recording the mouse state belongs to the snapback button.
        const bool inside = mMouseInsideTrackingArea && !mIsRecording;
        const bool down = mMouseDown && !mIsRecording;
        const char* name = "KRRemoveShortcut";
        // The pressed image needs both hover and press; either one alone shows the rollover image.
        if (inside && down)
            name = "KRRemoveShortcutPressed";
        else if (inside || down)
            name = "KRRemoveShortcutRollover";
        if (const auto image = KRSharedImageProvider::supportingImageWithName(name))
            image->drawInRect(button);
    }
    // Text stops kTextInset short of the button, or of the right edge when there is none.
    const CGFloat right = NSIsEmptyRect(button) ? NSMaxX(frame) - kTextInset : NSMinX(button) - kTextInset;
    const NSRect text = NSMakeRect(NSMinX(frame) + kTextInset, NSMinY(frame),
                                   right - NSMinX(frame) - kTextInset, frame.size.height);
    const bool empty = isEmpty();
    // The empty prompt uses the smaller label font and grey; a disabled combo is grey too.
    drawText(idleText(), text, empty ? kLabelFontSize : kSmallFontSize,
             empty || !mEnabled ? kDisabledTextColor : NSColor::blackColor());
}

void KRRecorderCell::drawRecordingLayer(const NSRect& frame, bool panel, const NSColor& textColor) {
    const NSRect button = snapbackRectForFrame(frame);
    // The panel draws a shaded box behind the snapback button, darker while pressed.
    if (panel) {
        const CGFloat width = kButtonSize * 1.3;
        const NSRect box =
            NSMakeRect(NSMaxX(frame) - width - 1, NSMinY(frame) + 1, width, frame.size.height - 2);
        const bool pressed = mMouseInsideTrackingArea && mMouseDown;
        NSGradient(NSColor::colorWithCalibratedWhite(pressed ? 0.75 : 0.9, 1),
                   NSColor::colorWithCalibratedWhite(pressed ? 0.6 : 0.75, 1))
            .drawInRect(box, 270);
        kWindowFrameColor.shadowWithLevel(0.2).setStroke();
        NSBezierPath::bezierPathWithRect(NSInsetRect(box, 0.5, 0.5)).stroke();
    }
    if (const auto image = KRSharedImageProvider::supportingImageWithName("KRSnapback"))
        image->drawInRect(button);
    // Text ends kTextInset before the snapback button.
    const NSRect text =
        NSMakeRect(NSMinX(frame) + kTextInset, NSMinY(frame),
                   NSMinX(button) - kTextInset - NSMinX(frame) - kTextInset, frame.size.height);
    drawText(recordingText(), text, kLabelFontSize, textColor);
}

void KRRecorderCell::drawRegular(const NSRect& frame, bool showsFocusRing) {
    const NSRect outline = NSInsetRect(frame, 0.5, 0.5);
    const NSBezierPath path =
        NSBezierPath::bezierPathWithRoundedRect(outline, outline.size.height / 2, outline.size.height / 2);
    NSColor recordingText = NSColor::blackColor();
    if (mIsRecording) {
        // Hovering the snapback darkens the background by 0.2 and pressing by 0.4; the same
        // overlay goes into the contrast check so the text stays legible on the darkened
        // background.
        const double overlay = mMouseInsideTrackingArea ? (mMouseDown ? 0.4 : 0.2) : 0;
        const QColor window = QApplication::palette().color(QPalette::Window);
        const RecordingLook look = legibleRecordingLook(
            *mRecordingGradient, NSColor(window.redF(), window.greenF(), window.blueF()), overlay);
        look.background.drawInBezierPath(path, 90);
        recordingText = look.text;
        // The overlay fill goes on top of the gradient, the order legibleRecordingLook assumes.
        if (overlay > 0) {
            NSColor::blackColor().colorWithAlphaComponent(overlay).setFill();
            path.fill();
        }
    } else {
        NSColor::whiteColor().setFill();
        path.fill();
    }
    kWindowFrameColor.setStroke();
    path.stroke();
    if (mIsRecording)
        drawRecordingLayer(frame, false, recordingText);
    else
        drawIdleLayer(frame);
    // A ring inset by 1 with width 2 in the palette's highlight colour.
    if (showsFocusRing) {
        const QColor ring = QApplication::palette().color(QPalette::Highlight);
        NSColor(ring.redF(), ring.greenF(), ring.blueF(), 0.8).setStroke();
        NSBezierPath focus = NSBezierPath::bezierPathWithRoundedRect(
            NSInsetRect(frame, 1, 1), (frame.size.height - 2) / 2, (frame.size.height - 2) / 2);
        focus.setLineWidth(2);
        focus.stroke();
    }
}

void KRRecorderCell::drawAnimated(const NSRect& frame, bool showsFocusRing) {
    GraphicsContext& context = *GraphicsContext::currentContext();
    const NSRect outline = NSInsetRect(frame, 0.5, 0.5);
    const NSBezierPath path =
        NSBezierPath::bezierPathWithRoundedRect(outline, outline.size.height / 2, outline.size.height / 2);
    NSColor::whiteColor().setFill();
    path.fill();

    // The eased progress gives the recording layer's opacity; if the eased value is 0.5 with
    // height 22, both layers are shifted 11 and drawn at half opacity.
    double recordingOpacity = mIsRecording ? 1 : 0;
    if (mIsAnimatingNow) {
        const double e = KRAnimationEaseInOut(mTransitionProgress);
        recordingOpacity = mIsAnimatingTowardsRecording ? e : 1 - e;
    }
    const CGFloat height = frame.size.height;
    context.saveGraphicsState();
    // Clipping to the rounded outline hides each layer while it is shifted out of the frame.
    context.clipToPath(path.qtPath());
    QPainter& painter = context.painter();
    // Layer opacity is multiplied into the painter's current value, which is restored afterwards.
    const double opacity = painter.opacity();
    {
        // The recording layer lies one height below the idle one; the content slides up by the
        // recording layer's share, so the layers cross over as they cross-fade.
        context.saveGraphicsState();
        context.translate(0, height * recordingOpacity);
        painter.setOpacity(opacity * recordingOpacity);
        // This style records on the white of its frame.
        drawRecordingLayer(NSOffsetRect(frame, 0, -height), true, NSColor::blackColor());
        context.restoreGraphicsState();
    }
    {
        context.saveGraphicsState();
        // Right after a new combo the idle layer stays in place at full opacity while only the
        // recording layer moves away.
        if (mComboJustChanged) {
            painter.setOpacity(opacity);
        } else {
            context.translate(0, height * recordingOpacity);
            painter.setOpacity(opacity * (1 - recordingOpacity));
        }
        drawIdleLayer(frame);
        context.restoreGraphicsState();
    }
    painter.setOpacity(opacity);
    context.restoreGraphicsState();
    // The outline is stroked over both layers once the clip is restored.
    kWindowFrameColor.setStroke();
    path.stroke();
    if (showsFocusRing) {
        const QColor ring = QApplication::palette().color(QPalette::Highlight);
        NSColor(ring.redF(), ring.greenF(), ring.blueF(), 0.8).setStroke();
        NSBezierPath focus = NSBezierPath::bezierPathWithRoundedRect(
            NSInsetRect(frame, 1, 1), (frame.size.height - 2) / 2, (frame.size.height - 2) / 2);
        focus.setLineWidth(2);
        focus.stroke();
    }
}
