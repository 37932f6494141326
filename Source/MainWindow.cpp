/*
 * Builds and drives the main window, all laid out in code: the track panel along the top, the tap
 * area in the middle, and the transport, volume and tempo controls along the bottom. The
 * constructor creates the click sounds and the tempo tracker with its metronome. build then
 * creates, in order, the views, the window settings that take them as outlets, the controls'
 * actions and the notification observers; place and show come after it. Player status, the tracker
 * and notifications push changes in through the update methods, most of which do nothing before
 * build has made the window. The Apply button's enabled state and its Return key equivalent depend
 * on updateBPMButtons, simulateAssignBPMClick and the visit's assigned flag.
 */
#include "Source/MainWindow.h"

#include "Source/ApplicationServices.h"
#include "Source/ArtworkImageView.h"
#include "Source/BPMBadgeView.h"
#include "Source/BPMTracker.h"
#include "Source/ClickSounds.h"
#include "Source/MainWindowSettings.h"
#include "Source/Metronome.h"
#include "Source/PlayerAccess.h"
#include "Source/PlayerCommands.h"
#include "Source/PlayerStatus.h"
#include "Source/PlaylistMenus.h"
#include "Source/RatingView.h"
#include "Source/TapView.h"
#include "Source/Toolkit/ClickAndHoldButtonCell.h"
#include "Source/Toolkit/GenrePopupButtonCell.h"
#include "Source/Toolkit/GradientButtonCell.h"
#include "Source/Toolkit/GradientSegmentedCell.h"
#include "Source/Toolkit/TexturedSlider.h"
#include "Source/TrackView.h"
#include "platform/AppKit/Button.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/Font.h"
#include "platform/AppKit/Image.h"
#include "platform/AppKit/PopUpButton.h"
#include "platform/AppKit/SegmentedControl.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/WidgetFrame.h"
#include "platform/AppKit/Window.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/MainThreadCheck.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/Preferences.h"
#include "platform/Foundation/UserDefaults.h"

namespace {

std::string localized(const char* key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

constexpr NSSize kMainWindowSize{420, 400};

}  // namespace

MainWindow::MainWindow(Services services)
    : fApplication(services.application),
      fDefaults(services.defaults),
      fPreferences(services.preferences),
      fPlayer(services.player),
      fStatus(services.status),
      fCommands(services.commands),
      fPlaylists(services.playlists),
      fVisit(services.visit),
      fAssign(std::move(services.assign)) {
    assertMainThread();
    // Both sound settings are read here, before the tracker below is created around this object.
    fClickSounds = std::make_unique<ClickSounds>(*this, fApplication);
    fClickSounds->updateTapSound();
    fClickSounds->updateAlternateSound();
    // The tracker owns its metronome, and both report back through this object, so the destructor
    // stops and drops the tracker before the rest of this object goes.
    fBPMTracker =
        std::make_unique<BPMTracker>(*this, std::make_unique<Metronome>(*this, fApplication, services.clock));
}

MainWindow::~MainWindow() {
    assertMainThread();
    // Removed first, so that no notification closure runs while this object is being destroyed;
    // these closures hold references to the sounds and settings objects.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // The tracker's metronome clicks and draws through this object: it goes first, its driver
    // thread stopped before the pointer that thread reads through changes.
    if (fBPMTracker) fBPMTracker->stopMetronome();
    fBPMTracker.reset();
}

// ---------------------------------------------------------------------------------------------
// The layout.

void MainWindow::build() {
    assertMainThread();
    fWindow = std::make_unique<Window>(kMainWindowSize);
    fWindow->setTitle("Beatwick");
    buildTrackPanel();
    buildControls();
    // The track panel stays along the top, the controls along the bottom; the tap area grows.
    const struct {
        QWidget* view;
        unsigned mask;
    } masks[] = {
        {fTrackView, NSViewWidthSizable | NSViewMinYMargin},
        {fArtworkView, NSViewMinYMargin},
        {fNameField, NSViewWidthSizable | NSViewMinYMargin},
        {fArtistField, NSViewWidthSizable | NSViewMinYMargin},
        {fAlbumField, NSViewWidthSizable | NSViewMinYMargin},
        {fBPMBadgeView, NSViewMinYMargin},
        {fRatingView, NSViewMinYMargin},
        {fGenreButton, NSViewMinXMargin | NSViewMinYMargin},
        {fAddToPlaylistButton, NSViewMinXMargin | NSViewMinYMargin},
        {fTapView, NSViewWidthSizable | NSViewHeightSizable},
        {fApplyBPMButton, NSViewMinXMargin},
    };
    // Views not listed here, among them the transport buttons, the volume slider and the tempo
    // segments, get no mask from this loop.
    for (const auto& entry : masks) setAutoresizingMask(*entry.view, entry.mask);
    // The built size is also the smallest the content may shrink to.
    fWindow->setContentMinSize(kMainWindowSize);
    // The settings take the window and five views as outlets, so they can only be made once both
    // panels exist. setUpControls uses them for the skip tooltips and the rating, and
    // observeNotifications keeps a reference to them, which fixes the order of these last three
    // steps.
    fWindowSettings = std::make_unique<MainWindowSettings>(
        *this, fApplication,
        MainWindowSettings::Outlets{*fWindow, *fRatingView, *fTapView, *fMetronomeButton, *fSkipForwardButton,
                                    *fSkipNextButton});
    setUpControls();
    observeNotifications();
}

void MainWindow::buildTrackPanel() {
    View* content = fWindow->contentView();
    // Coordinates run up from the bottom: the panel fills the top 120 points, from 280 up to the
    // window's 400.
    fTrackView = new TrackView(NSRect{{0, 280}, {420, 120}}, content);
    fArtworkView = new ArtworkImageView(NSRect{{10, 290}, {100, 100}}, content);
    fNameField = new TextField(content);
    // 240 wide, so it ends at 360, where the 50-point badge starts until adjustBPMBadgeLocation
    // moves the badge beside the name's text.
    fNameField->setFrameRect(NSRect{{120, 362}, {240, 22}});
    fNameField->setNSFont(NSFont::boldSystemFontOfSize(14));
    fArtistField = new TextField(content);
    fArtistField->setFrameRect(NSRect{{120, 338}, {290, 20}});
    fAlbumField = new TextField(content);
    fAlbumField->setFrameRect(NSRect{{120, 316}, {290, 20}});
    for (TextField* field : {fNameField, fArtistField, fAlbumField}) {
        field->setEditable(false);
        field->setBordered(false);
        field->setDrawsBackground(false);
        // The track panel is dark in both its key and non-key looks; its texts are light, as its
        // stars and badge are.
        field->setTextColor(NSColor::whiteColor());
    }
    fBPMBadgeView = new BPMBadgeView(NSRect{{360, 366}, {50, BPMBadgeView::kBadgeHeight}}, content);
    fRatingView = new RatingView(NSRect{{120, 294}, {80, 16}}, content);
    fGenreButton = new GenrePopupButtonCell(content);
    // Leaves room on its right for the add-to-playlist button.
    fGenreButton->setFrame(NSRect{{230, 290}, {146, 22}});
    // A single placeholder item until fillGenreButton replaces the list.
    fGenreButton->addItemWithTitle(localized("Genre not specified"));
    fAddToPlaylistButton = new PopUpButton(true, content);
    fAddToPlaylistButton->setFrame(NSRect{{380, 294}, {30, 18}});
    // Its one empty-titled item carries the image the button shows.
    fAddToPlaylistButton->addItemWithTitle("");
    fAddToPlaylistButton->itemAtIndex(0)->image = NSImage::imageNamed("addtoplaylist_active.png");
    fAddToPlaylistButton->setImageOnly(true);
}

void MainWindow::buildControls() {
    View* content = fWindow->contentView();
    // Gives the tap area integer defaults; a missing key or a non-integer value reads as nullopt.
    auto defaultsLookup = [this](const std::string& key) -> std::optional<long> {
        auto value = fDefaults.objectForKey(key);
        if (!value) return std::nullopt;
        if (auto number = value->integer()) return static_cast<long>(*number);
        return std::nullopt;
    };
    // Fits between the bottom row, which ends at 52, and the track panel at 280: 60 plus 212 is
    // 272.
    fTapView = new TapView(NSRect{{10, 60}, {400, 212}}, content, defaultsLookup);

    // Returns the same pointer it was given, so each caller keeps its exact button type.
    auto button = [&](auto* b, const char* image, const char* pressed) {
        b->setBordered(false);
        b->setImage(NSImage::imageNamed(image));
        b->setAlternateImage(NSImage::imageNamed(pressed));
        return b;
    };
    auto plain = [&](NSRect frame) { return new Button(frame, content); };
    // Held, back and forward scan through the track; released, the player plays on.
    auto held = [content, &commands = fCommands](NSRect frame, void (PlayerCommands::*down)()) {
        auto* b = new ClickAndHoldButtonCell(frame, content);
        b->mouseDownAction = [&commands, down] { (commands.*down)(); };
        b->mouseUpAction = [&commands] { commands.resume(); };
        return b;
    };
    // The bottom row sits above the volume slider, whose speaker buttons widen it to 200.
    constexpr CGFloat kRowY = 24;
    // A click goes to the previous track, through the action set in setUpControls. A hold rewinds,
    // and the release resumes play.
    fBackButton = button(held(NSRect{{10, kRowY}, {28, 28}}, &PlayerCommands::rewind), "back_active_s.png",
                         "back_pressed_s.png");
    fPlayPauseButton =
        button(plain(NSRect{{40, kRowY}, {28, 28}}), "pause_active_s.png", "pause_pressed_s.png");
    fForwardButton = button(held(NSRect{{70, kRowY}, {28, 28}}, &PlayerCommands::fastForward),
                            "forward_active_s.png", "forward_pressed_s.png");
    // The row steps by 30 from x 10 with each button 28 wide; the metronome button leaves a wider
    // gap at 162.
    fSkipForwardButton = button(plain(NSRect{{100, kRowY}, {28, 28}}), "skip_active.png", "skip_pressed.png");
    fSkipNextButton =
        button(plain(NSRect{{130, kRowY}, {28, 28}}), "skipnext_active.png", "skipnext_pressed.png");
    fMetronomeButton =
        button(plain(NSRect{{162, kRowY}, {28, 28}}), "metronome_startc.png", "metronome_startc.png");

    fVolumeSlider = new TexturedSlider(content);
    fVolumeSlider->setMinValue(0);
    fVolumeSlider->setMaxValue(100);
    // Its indicator adds 25 on each side: 10 to 210 once the speakers are in.
    fVolumeSlider->setFrame(NSRect{{35, 2}, {150, 20}});

    // 68 wide for two 34-point segments, and the next control 56 wide for two 28-point segments:
    // the widths setUpControls gives them.
    fHalveDoubleBPMButton = new GradientSegmentedCell(NSRect{{196, kRowY + 2}, {68, 24}}, content);
    fHalveDoubleBPMButton->setLabel("\u00BD", 0);
    fHalveDoubleBPMButton->setLabel("\u00D72", 1);
    fPlusMinusBPMButton = new GradientSegmentedCell(NSRect{{268, kRowY + 2}, {56, 24}}, content);
    fPlusMinusBPMButton->setLabel("\u2212", 0);
    fPlusMinusBPMButton->setLabel("+", 1);
    for (SegmentedControl* control : {fHalveDoubleBPMButton, fPlusMinusBPMButton}) {
        // halveDoubleBPM and adjustBPM act on these tags, 0 for the first segment and 1 for the
        // second, not on the labels.
        control->setTag(0, 0);
        control->setTag(1, 1);
    }

    fApplyBPMButton = new GradientButtonCell(NSRect{{330, kRowY}, {80, 28}}, content);
    fApplyBPMButton->setTitle(localized("Apply"));
}

void MainWindow::setUpControls() {
    fTapView->setController(this);
    fRatingView->setController(this);
    fBPMBadgeView->setController(this);
    // Called by hand, after the controllers are set, because these views are created in code.
    fTapView->awakeFromNib();
    fArtworkView->awakeFromNib();
    fVolumeSlider->setIndicatorIndex(TexturedSlider::kSpeakerIndicator);
    for (TextField* field : {fNameField, fArtistField, fAlbumField})
        field->setBackgroundStyle(NSBackgroundStyleLowered);
    fWindow->setExcludedFromWindowsMenu(true);
    // The window floats above others when that setting is on.
    if (fApplication.boolForKey(MainWindowSettings::kMakeFloatingWindowKey))
        fWindow->setLevel(CGWindowLevelForKey(kCGFloatingWindowLevelKey));
    // Applies the half-star setting through the window settings, which exist by now.
    halfStarRatingChanged();

    fAddToPlaylistButton->setToolTip(localized("Add current track to playlist"));
    fMetronomeButton->setToolTip(localized("Start metronome at the BPM value shown above"));
    fApplyBPMButton->setToolTip(localized("Apply the BPM value shown above to the current song"));
    fHalveDoubleBPMButton->setToolTip(localized("Halve or double the current BPM value shown above"));
    fPlusMinusBPMButton->setToolTip(localized("Adjust the current BPM value shown above one beat at a time"));
    fBackButton->setToolTip(localized("Previous track"));
    fForwardButton->setToolTip(localized("Next track"));
    fPlayPauseButton->setToolTip(localized("Play/Pause"));
    fWindowSettings->setupSkipTooltips();
    fClickSounds->updateSoundOptions();

    // The tempo controls act on the press, as the metronome's start does.
    fPlusMinusBPMButton->action = [this] { adjustBPM(); };
    fPlusMinusBPMButton->setWidth(28, 0);
    fPlusMinusBPMButton->setWidth(28, 1);
    fHalveDoubleBPMButton->action = [this] { halveDoubleBPM(); };
    fHalveDoubleBPMButton->setWidth(34, 0);
    fHalveDoubleBPMButton->setWidth(34, 1);
    fMetronomeButton->action = [this] { fBPMTracker->startStopMetronome(); };
    fPlusMinusBPMButton->setSendsActionOnMouseDown(true);
    fHalveDoubleBPMButton->setSendsActionOnMouseDown(true);
    fMetronomeButton->setSendsActionOnMouseDown(true);
    fApplyBPMButton->action = [this] { fAssign(); };
    fBackButton->action = [this] { fCommands.previousTrack(); };
    // A click skips to the next track; a hold fast-forwards, as set up in buildControls.
    fForwardButton->action = [this] { fCommands.nextTrack(PlayerCommands::Sender::Control); };
    fPlayPauseButton->action = [this] { fCommands.pausePlayTrack(); };
    fSkipForwardButton->action = [this] { fCommands.skipForward(); };
    fSkipNextButton->action = [this] { fCommands.nextPlusSkipForward(PlayerCommands::Sender::Control); };
    fVolumeSlider->action = [this] { fCommands.volumeChanged(); };
    // The playlists object takes over filling and handling the add-to-playlist pop-up.
    fPlaylists.setAddToPlaylistPopUp(fAddToPlaylistButton);
    fGenreButton->action = [this] {
        // Passes both the index and the title of the chosen genre.
        fPlaylists.selectGenre(fGenreButton->indexOfSelectedItem(), fGenreButton->titleOfSelectedItem());
    };
}

void MainWindow::observeNotifications() {
    auto& center = NSNotificationCenter::defaultCenter();
    // Every registration uses this object as the observer, so the destructor's single
    // removeObserver call drops them all.
    auto on = [&](const char* name, auto method) {
        center.addObserver(this, name, nullptr, [method](const NSNotification&) { method(); });
    };
    ClickSounds& sounds = *fClickSounds;
    MainWindowSettings& settings = *fWindowSettings;
    // These closures hold references to the sounds and settings objects, which this object owns
    // for as long as it stays registered.
    on("TapSoundUpdate", [&sounds] { sounds.updateTapSound(); });
    on("AlternateSoundUpdate", [&sounds] { sounds.updateAlternateSound(); });
    on("SoundSettingsChanged", [&sounds] { sounds.updateSoundOptions(); });
    on("AudioQueueNotWorking", [&sounds] { sounds.audioQueueNotWorking(); });
    on("SkipChanged", [&settings] { settings.updateSkipChanged(); });
    on("MinMaxBPMChanged", [&settings] { settings.updateMinMaxBPM(); });
    on("MetronomeStyleChanged", [&settings] { settings.updateMetronomeStyle(); });
    on("MetronomeStateChanged", [&settings] { settings.updateMetronome(); });
    on("HalfStarRatingChanged", [&settings] { settings.halfStarRatingChanged(); });

    connect(fWindow.get(), &Window::didBecomeKey, this, [this] { updateControlsForWindowState(); });
    connect(fWindow.get(), &Window::didResignKey, this, [this] { updateControlsForWindowState(); });
    connect(fNameField, &TextField::frameDidChange, this, [this] { adjustBPMBadgeLocation(); });
    // Turns on the name field's frame-change reports, which the connection above listens to.
    fNameField->setPostsFrameChangedNotifications(true);
}

void MainWindow::place() {
    assertMainThread();
    // The frame lives in the application's preferences; it is written out at quit.
    fWindow->useFrameStore({[this](const std::string& key) -> std::optional<std::string> {
                                auto value = fPreferences.copyValue(key, kBeatwickPreferencesDomain);
                                if (const std::string* text = value ? value->string() : nullptr) return *text;
                                return std::nullopt;
                            },
                            [this](const std::string& key, const std::string& value) {
                                const std::string_view domain = kBeatwickPreferencesDomain;
                                // A failed write is passed to ReportedByStore rather than dropped.
                                ReportedByStore(fPreferences.setValue(key, PropertyList(value), domain));
                            }});
    // Requires build to have run, since fWindow is used here without a check; kMainWindowSize is
    // the size given for placement.
    fWindow->placeWithFrameAutosaveName("MainWindowPos", kMainWindowSize);
}

void MainWindow::show() {
    assertMainThread();
    if (!fWindow) return;
    fWindow->makeKeyAndOrderFront();
    // Keyboard input goes to the tap area once the window shows.
    fWindow->makeFirstResponder(fTapView);
}

Window* MainWindow::sheetWindow() const {
    assertMainThread();
    // Null before build and while the window is hidden.
    return fWindow && fWindow->isVisible() ? fWindow.get() : nullptr;
}

Slider* MainWindow::volumeSlider() const {
    assertMainThread();
    return fVolumeSlider;
}

// ---------------------------------------------------------------------------------------------
// The track panel.

void MainWindow::updateTrackView() {
    assertMainThread();
    if (!fWindow) return;
    // The name is set before the badge moves, because the badge's place depends on the drawn width
    // of this text.
    fNameField->setStringValue(fStatus.trackName());
    adjustBPMBadgeLocation();
    fArtistField->setStringValue(fStatus.trackArtist());
    fAlbumField->setStringValue(fStatus.trackAlbum());
    showTrackGenre();
    fRatingView->setRating(fStatus.trackRating());
    fBPMBadgeView->setBpm(fStatus.trackBPM());
    fBPMBadgeView->setAssigned(fStatus.assigned());
    fArtworkView->setImage(fStatus.artwork());
    // Redrawn only after both the tempo and its assigned mark are set.
    fBPMBadgeView->setNeedsDisplay();
}

void MainWindow::showTrackGenre() {
    const std::string genre =
        fStatus.trackGenre().empty() ? localized("Genre not specified") : fStatus.trackGenre();
    fGenreButton->selectItemWithTitle(genre);
    fGenreButton->setTitle(genre);
}

void MainWindow::fillGenreButton() {
    assertMainThread();
    if (!fWindow) return;
    // Clearing also removes the placeholder added in buildTrackPanel. showTrackGenre then sets the
    // title to whatever text it picks, placeholder included.
    fGenreButton->removeAllItems();
    // The genre cell turns the list's "•••" into a separator.
    for (const std::string& genre : fPlaylists.genres()) fGenreButton->addItemWithTitle(genre);
    showTrackGenre();
}

void MainWindow::updatePlayerControls() {
    assertMainThread();
    if (!fWindow) return;
    // A volume not read yet stays where it was, greyed: never shown as 0.
    const SInt32 volume = fStatus.playerVolume();
    fVolumeSlider->setEnabled(volume >= 0);
    if (volume >= 0) fVolumeSlider->setDoubleValue(volume);
    const bool playing = fStatus.playState() == kPlayStatePlaying;
    // fPlayerCanPause caches which image pair is shown (true means pause), so the images change
    // only when the play state does.
    if (playing == fPlayerCanPause) return;
    fPlayerCanPause = playing;
    fPlayPauseButton->setImage(NSImage::imageNamed(playing ? "pause_active_s.png" : "play_active_s.png"));
    fPlayPauseButton->setAlternateImage(
        NSImage::imageNamed(playing ? "pause_pressed_s.png" : "play_pressed_s.png"));
}

void MainWindow::updateControlsForWindowState() {
    assertMainThread();
    // Sets the cache to the opposite of the current state so that the call below always sets the
    // images again. Example: while playing, this stores false; playing then differs from it, so
    // the pause images are applied and the cache becomes true.
    fPlayerCanPause = !(fStatus.playState() == kPlayStatePlaying);
    updatePlayerControls();
    fTrackView->setNeedsDisplay();
}

void MainWindow::adjustBPMBadgeLocation() {
    assertMainThread();
    if (!fWindow) return;
    // Follows the name's line, also while a resize has not placed the badge yet.
    NSRect badge = fBPMBadgeView->frame();
    // Only the origin moves; the badge keeps its size.
    badge.origin = BPMBadgeOriginBesideName(fNameField->frameRect(), fNameField->drawnTextSpan());
    fBPMBadgeView->setFrame(badge);
}

void MainWindow::showAssigned(SInt32 bpm) {
    assertMainThread();
    // Does nothing before build.
    if (!fBPMBadgeView) return;
    fBPMBadgeView->setAssigned(true);
    fBPMBadgeView->setBpm(bpm);
}

bool MainWindow::hasCurrentTrack() const {
    assertMainThread();
    // Needs both a play state other than none and a track object.
    return fStatus.playState() != kPlayStateNone && fStatus.track() != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Tempo.

void MainWindow::processTap(uint64_t milliseconds) {
    assertMainThread();
    fBPMTracker->tap(milliseconds);
}
int MainWindow::currentDisplayBPM() const {
    // Returns 0 without a tracker, as after the destructor resets it; unlike currentAccuracy, it
    // does not assert the main thread.
    return fBPMTracker ? fBPMTracker->displayBPM() : 0;
}
int MainWindow::currentAccuracy() const {
    assertMainThread();
    return fBPMTracker->accuracy();
}

void MainWindow::halveBPM() {
    assertMainThread();
    fBPMTracker->halveBPM();
    tempoStepped();
}
void MainWindow::doubleBPM() {
    assertMainThread();
    fBPMTracker->doubleBPM();
    tempoStepped();
}
void MainWindow::incrementBPM() {
    assertMainThread();
    fBPMTracker->plusBPM();
    tempoStepped();
}
void MainWindow::decrementBPM() {
    assertMainThread();
    fBPMTracker->minusBPM();
    tempoStepped();
}

void MainWindow::tempoStepped() {
    // The tempo shown is no longer the one written; the badge keeps showing what was written.
    fVisit.currentTrackAssigned = false;
    updateBPM();
    updateBPMButtons();
}

void MainWindow::halveDoubleBPM() {
    const int segment = fHalveDoubleBPMButton->highlightedSegment();
    // With no highlighted segment nothing happens, not even a redraw, unlike adjustBPM.
    if (segment < 0) return;
    const long tag = fHalveDoubleBPMButton->tagForSegment(segment);
    if (tag == 0)
        halveBPM();
    else if (tag == 1)
        doubleBPM();
    else
        updateBPM();
}

void MainWindow::adjustBPM() {
    const int segment = fPlusMinusBPMButton->highlightedSegment();
    // No highlighted segment gives -1, which only redraws the tempo.
    const long tag = segment >= 0 ? fPlusMinusBPMButton->tagForSegment(segment) : -1;
    if (tag == 0)
        decrementBPM();
    else if (tag == 1)
        incrementBPM();
    else
        updateBPM();
}

void MainWindow::stopMetronome() {
    assertMainThread();
    fBPMTracker->stopMetronome();
    // The tap area's beat display goes back to 0 once the metronome stops.
    setBeatNum(0);
}

void MainWindow::updateBPMButtons() {
    assertMainThread();
    if (!fWindow) return;
    const int display = fBPMTracker->displayBPM();
    const int accuracy = fBPMTracker->accuracy();
    bool applyEnabled = false;
    bool controlsEnabled = false;
    // A displayed tempo below 1 means no tempo and leaves every tempo control disabled.
    if (display >= 1) {
        controlsEnabled = true;
        // After an Assign only the tempo just written is not offered again; another one is.
        applyEnabled =
            !((fVisit.currentTrackAssigned && display == fVisit.assignedBPM) || fStatus.track() == nullptr);
    }
    // Example: 120 shown, a current track, no Assign of 120 just done, and a settled accuracy make
    // Apply the default, answering to Return. Any unsettled accuracy leaves its key equivalent
    // empty.
    fAssignBPMIsDefault = applyEnabled && accuracy == BPMTracker::kSettledAccuracy;
    fApplyBPMButton->setEnabled(applyEnabled);
    fApplyBPMButton->setKeyEquivalent(fAssignBPMIsDefault ? "\r" : "");
    fMetronomeButton->setEnabled(controlsEnabled);
    fHalveDoubleBPMButton->setEnabled(controlsEnabled);
    fPlusMinusBPMButton->setEnabled(controlsEnabled);
}

bool MainWindow::simulateAssignBPMClick(const NSEvent& event) {
    assertMainThread();
    // The event counts only if it matches Apply's key equivalent, which is set only while Apply is
    // the default.
    if (!fApplyBPMButton || !fApplyBPMButton->performKeyEquivalent(event)) return false;
    // After the press, Return does nothing more until updateBPMButtons makes Apply the default
    // again.
    fAssignBPMIsDefault = false;
    fApplyBPMButton->setKeyEquivalent("");
    return true;
}

void MainWindow::setBeatNum(int beat) {
    assertMainThread();
    // Like the tempo-drawing methods below, this forwards to the tap area and does nothing before
    // build.
    if (fTapView) fTapView->setBeatNum(beat);
}
void MainWindow::updateBPM() {
    assertMainThread();
    if (fTapView) fTapView->updateBPM();
}
void MainWindow::pulse() {
    assertMainThread();
    if (fTapView) fTapView->pulseBPM();
}
void MainWindow::animate(double secondsPerBeat) {
    assertMainThread();
    if (fTapView) fTapView->animateBPM(secondsPerBeat);
}
void MainWindow::stopAnimation() {
    assertMainThread();
    if (fTapView) fTapView->stopAnimation();
}

bool MainWindow::metronomeIsPlaying() {
    assertMainThread();
    // Unlike currentDisplayBPM, this expects the tracker to exist.
    return fBPMTracker->metronomeIsPlaying();
}

// ---------------------------------------------------------------------------------------------
// Sounds, settings and the rating.

long MainWindow::alternateBeat() const {
    return fClickSounds ? fClickSounds->alternateBeat() : 0;
}
void MainWindow::playMetronomeClickForBeat(long beat) {
    // Unlike most methods here, this does not assert the main thread; it expects the sounds object
    // to exist.
    fClickSounds->playMetronomeClickForBeat(beat);
}
void MainWindow::setTapAreaPlaysClick(bool playClick) {
    assertMainThread();
    if (fTapView) fTapView->setPlayMetronomeClick(playClick);
}

void MainWindow::windowStyleChanged() {
    assertMainThread();
    if (fWindowSettings) fWindowSettings->windowStyleChanged();
}
void MainWindow::halfStarRatingChanged() {
    assertMainThread();
    if (fWindowSettings) fWindowSettings->halfStarRatingChanged();
}
void MainWindow::updateMetronome() {
    assertMainThread();
    if (fWindowSettings) fWindowSettings->updateMetronome();
}

void MainWindow::rateCurrentTrack(int rating) {
    assertMainThread();
    // Writes to the player's current track and does nothing when there is none; ratingChanged
    // below only updates the status's copy.
    if (auto track = fPlayer.currentTrack()) track->setRating(rating);
}
void MainWindow::ratingChanged(int rating) {
    assertMainThread();
    fStatus.setTrackRating(rating);
}
bool MainWindow::ratingViewHasHalfStars() const {
    assertMainThread();
    return fRatingView && fRatingView->halfStars();
}
void MainWindow::showRating(SInt32 rating) {
    assertMainThread();
    if (fRatingView) fRatingView->setRating(rating);
}
SInt32 MainWindow::volumeSliderValue() const {
    assertMainThread();
    // Before build there is no slider, and the status's volume is returned instead; it may be
    // negative while the volume is still unread.
    return fVolumeSlider ? fVolumeSlider->intValue() : fStatus.playerVolume();
}
void MainWindow::setVolumeSliderValue(SInt32 value) {
    assertMainThread();
    if (fVolumeSlider) fVolumeSlider->setIntValue(value);
}
