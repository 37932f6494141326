/*
 * Builds and wires the application's parts and serves as their host. The constructor makes the
 * status, commands, notifier, playlist menus, monitor, rules host, version check and main window
 * in dependency order and hooks the monitor's callbacks. awakeFromNib then builds the window and
 * menus inside the monitor's first full refresh. Player notices go from the environment through
 * trackChanged to the monitor, which calls back to reload the tempo and redraw. Assign writes the
 * tracker's displayed tempo to the current track, records it when keeping is on, applies rules,
 * then switches window or advances. All of it runs on the main thread.
 */
#include "Source/Controller.h"

#include <QDesktopServices>
#include <QMenuBar>
#include <QUrl>
#include <map>
#include <utility>

#include "Source/AboutWindowController.h"
#include "Source/AlertManager.h"
#include "Source/BPMTracker.h"
#include "Source/ControllerEnvironment.h"
#include "Source/FeedbackWindowController.h"
#include "Source/HotKeyController.h"
#include "Source/PlayerBridge/PlayerLocator.h"
#include "Source/PlayerRulesHost.h"
#include "Source/Preferences/PrefsController.h"
#include "Source/Preferences/PrefsWindow.h"
#include "Source/Preferences/RulesPrefsController.h"
#include "Source/RulesController.h"
#include "Source/UserPlaylists.h"
#include "Source/VersionCheck.h"
#include "Source/WebLinks.h"
#include "Source/WorkspaceAdditions.h"
#include "network/UIAlert.h"
#include "platform/AppKit/Alert.h"
#include "platform/AppKit/Application.h"
#include "platform/AppKit/Event.h"
#include "platform/AppKit/MenuShortcuts.h"
#include "platform/AppKit/Window.h"
#include "platform/AudioToolbox/NSSound.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/MainThreadCheck.h"
#include "platform/Foundation/Preferences.h"
#include "platform/Foundation/PropertyListSerialization.h"
#include "platform/Foundation/UserDefaults.h"
#include "platform/Foundation/UserNotificationCenter.h"

// Registers the bundle's Defaults.plist as fallback settings; a missing file or a top level that
// is no dictionary registers nothing, without error.
void Controller::initialize(NSUserDefaults& defaults) {
    assertMainThread();
    const auto path = NSBundle::mainBundle().pathForResource("Defaults", "plist");
    if (!path) return;
    auto read = PropertyListSerialization::propertyListWithContentsOfFile(*path);
    if (read.ok() && read.value().dictionary()) defaults.registerDefaults(*read.value().dictionary());
}

Controller::Controller(Services services)
    : fEnvironment(services.environment),
      fPlayer(services.player),
      fDefaults(services.defaults),
      fPreferences(services.preferences),
      fHotKeys(services.hotKeys),
      fServices(fDefaults, fPreferences, fEnvironment) {
    assertMainThread();
    // Made first: the commands, notifier, playlist menus, monitor and window all hold a reference
    // to it.
    fPlayerStatus = std::make_unique<PlayerStatus>(*this, fPlayer);
    fPlayerCommands = std::make_unique<PlayerCommands>(*this, fServices, fPlayer, *fPlayerStatus);
    fNotifier = std::make_unique<NoTempoNotifier>(*this, fServices, *fPlayerStatus);
    fPrefsController = std::make_unique<PrefsController>(fDefaults);
    // Called only when the preferences window builds its rules pane, after the constructor has
    // made fRulesHost; rulesController() creates the rules controller on that first use.
    fPrefsController->rulesPaneFactory = [this](QWidget* parent) {
        return new RulesPrefsController(rulesController(), *fRulesHost, parent);
    };
    // Hot key 1 goes to the hot-key layer, which registers and stores it; -1 is no key.
    fPrefsController->hotKeyUpdater = [this](const std::string& text, int64_t code, uint64_t flags) {
        // With no hot-key layer, a recorded hot key goes nowhere.
        if (fHotKeys)
            fHotKeys->updateHotKey(text,
                                   code < 0 ? HotKeyController::kNoKeyCode : static_cast<uint32_t>(code),
                                   static_cast<uint32_t>(flags));
    };
    // A shortcut recorded in the preferences fires at once.
    fPrefsController->menuKeyEquivalentsChanged = [this] {
        // Before awakeFromNib builds the menu and window, a change is ignored;
        // establishKeyEquivalents binds everything then.
        if (fMainMenu && window()) fMenuShortcuts.rebind(fMainMenu->mainMenu(), *window());
    };
    // The library file may be hundreds of megabytes: it is read while the window shows.
    fPlaylistMenus = std::make_unique<PlaylistMenus>(
        *this, fPlayer, *fPlayerStatus,
        std::make_unique<UserPlaylists>(UserPlaylists::defaultLibraryPath(),
                                        UserPlaylists::Reading::InBackground));
    fMonitor = std::make_unique<PlayerMonitor>(fEnvironment, fPlayer, *fPlayerStatus, *fPlaylistMenus);
    // A notice's refresh in order: a new track stops the metronome before the model reads it,
    // then its tempo loads, the window shows it and a new playing track without one is noticed.
    fMonitor->leavingTrack = [this] { fMainWindow->stopMetronome(); };
    fMonitor->newTrack = [this](bool notify) {
        // True starts a new visit: the visit record and the tracker are cleared before the new
        // track's tempo loads.
        loadTempoOfCurrentTrack(true);
        showTrack();
        if (notify) fNotifier->notify();
    };
    fMonitor->sameTrack = [this] { showTrack(); };
    // As the refresh would have loaded it, unless a tap came since.
    fMonitor->tempoReadLate = [this](bool notify) {
        if (!tracker().tapped()) loadTempoOfCurrentTrack(false);
        if (notify) fNotifier->notify();
    };
    fRulesHost = std::make_unique<PlayerRulesHost>(fPlayer, *fPlaylistMenus);
    // A missing sound file leaves fWakeUpNSSound null, and the wake-up plays nothing.
    if (auto path = NSBundle::mainBundle().pathForResource("cacophony", "aiff"))
        fWakeUpNSSound = fEnvironment.makeNSSound(*path);
    fHotKeyActions = std::make_unique<HotKeyActions>(*this);
    fVersionCheck = std::make_unique<VersionCheck>(
        VersionCheck::Services{fEnvironment, fDefaults, fPreferences, [this] { return sheetWindow(); },
                               [this] { openWebLink(kHomepageURL, sheetWindow()); }});
    // The window's Assign goes through applyBPM, so it gets the same single-refresh handling as
    // the menu command.
    fMainWindow = std::make_unique<MainWindow>(
        MainWindow::Services{fServices, fDefaults, fPreferences, services.clock, fPlayer, *fPlayerStatus,
                             *fPlayerCommands, *fPlaylistMenus, fVisit, [this] { applyBPM(); }});
    const auto keep = fDefaults.objectForKey(AssignedTracks::kKeepTrackKey);
    // A key never stored means keep; a stored false turns recording off, and loadAssignments then
    // drops the list.
    fKeepTrack = keep ? fDefaults.boolForKey(AssignedTracks::kKeepTrackKey) : true;
}

Controller::~Controller() {
    assertMainThread();
    // Removed first, so no notification callback that captured this can run while it is destroyed.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // The environment may outlive this object: no notice of the player may reach it afterwards.
    fEnvironment.stopObservingPlayerInfo();
    fEnvironment.stopObservingWorkspace();
    // The application's menu is cleared only while it is still the one this object owns and is
    // about to destroy.
    if (fMainMenu && Application::sharedApplication().mainMenu() == &fMainMenu->mainMenu())
        Application::sharedApplication().setMainMenu(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Launch.

void Controller::awakeFromNib() {
    assertMainThread();
    // The first refresh and the genre list ask the player as one refresh: one time-out at most.
    fMonitor->refreshFully([this] { wireMainWindow(); });
}

void Controller::wireMainWindow() {
    // The window is built before the menus, since buildMenus gives window() its menu bar.
    fMainWindow->build();
    buildMenus();
    // The list is read before the first refresh, so the first track's assigned flag is right.
    loadAssignments();
    fPlayerStatus->updateWithPlayerBridge();
    showTrack();
    fMainWindow->fillGenreButton();
    observeNotifications();
    establishKeyEquivalents();
    followKeyboardLayout();
    if (fWakeUpNSSound) fWakeUpNSSound->play();
    launchPlayerIfWanted();
    // False: the visit and tracker made in the constructor are kept, only the tempo loads.
    loadTempoOfCurrentTrack(false);
    fMainWindow->place();
    fMainWindow->show();
}

void Controller::buildMenus() {
    fMainMenu = std::make_unique<MainMenu>(*this);
    // The key recorder's validator looks for taken combinations in the application's menus.
    Application::sharedApplication().setMainMenu(&fMainMenu->mainMenu());
    fMainMenu->attachAddToPlaylistMenu(fPlaylistMenus->makeAddToPlaylistMenu());
    window()->setMenuBar(makeMenuBar(fMainMenu->mainMenu(), nullptr));
    fMenuShortcuts.rebind(fMainMenu->mainMenu(), *window());
}

void Controller::establishKeyEquivalents() {
    // Runs again for each keyboard layout change, through followKeyboardLayout.
    fMainMenu->establishKeyEquivalents();
    fMenuShortcuts.rebind(fMainMenu->mainMenu(), *window());
}

// Character keys are bound by what the layout types, so a new layout binds them anew.
void Controller::followKeyboardLayout() {
    // Assigning destroys the previous observer, so only one ever watches the layout.
    fLayoutObserver = std::make_unique<KeyboardLayoutObserver>([this] { establishKeyEquivalents(); });
}

void Controller::loadAssignments() {
    // With keeping off no list exists, and trackAssigned reports nothing as assigned.
    if (!fKeepTrack) {
        fAssignments.reset();
        return;
    }
    // Looked up at every save too: a folder that cannot be made now may be mended before quit.
    fAssignments = std::make_unique<AssignedTracks>(AssignedTracks::FolderLookup(
        [&environment = fEnvironment] { return environment.applicationSupportDirectory(); }));
    // Runs before the first player update in wireMainWindow, so the first track is checked against
    // a loaded list.
    fAssignments->load();
}

void Controller::observeNotifications() {
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(this, "DoUIAlert", nullptr, [this](const NSNotification& n) { doUIAlert(n); });
    center.addObserver(this, "DoUIUpdate", nullptr,
                       [this](const NSNotification& n) { fVersionCheck->answered(n); });
    center.addObserver(this, "WindowStyleChanged", nullptr,
                       [this](const NSNotification&) { windowStyleChanged(); });
    auto& application = Application::sharedApplication();
    connect(&application, &Application::didBecomeActive, this, [this] { appDidActivate(); });
    connect(&application, &Application::didResignActive, this, [this] { appDidResignActive(); });
    // Launches and quits of any application arrive here; appWasLaunched and appWasTerminated keep
    // only the player's.
    fEnvironment.observeWorkspace([this](const NSRunningApplication& app) { appWasLaunched(app); },
                                  [this](const NSRunningApplication& app) { appWasTerminated(app); });
}

void Controller::doUIAlert(const NSNotification& notification) {
    assertMainThread();
    // A notice without user info, without the alert key or with a non-data value is dropped
    // silently.
    if (!notification.userInfo) return;
    const auto entry = notification.userInfo->find(kUIAlertStructKey);
    if (entry == notification.userInfo->end() || !entry->second.data()) return;
    // Data of another length is no alert record: reading 4 bytes of it would run past it or
    // take part of something else.
    const auto alert = UIAlertStructFromBytes(*entry->second.data());
    if (!alert) return;
    // The informational style maps to an informational alert; any other style to a warning.
    AlertManager::sharedAlertManager().displayAlert(
        alert->alertNumber, 1,
        alert->style == kUIAlertInformational ? NSAlertStyle::Informational : NSAlertStyle::Warning, true);
}

void Controller::launchPlayerIfWanted() {
    // Nothing is launched when the setting is off or the player already runs, so fDidLaunchiTunes
    // stays false.
    if (!fDefaults.boolForKey("StartiTunesOnLaunch") || iTunesIsRunning()) return;
    // Only a launch that was started counts: "QuitOnlyIfStarted" must never quit a player the
    // user started.
    fDidLaunchiTunes = fEnvironment.launchPlayerWithPlayEvent();
}

void Controller::loadTempoOfCurrentTrack(bool newVisit) {
    if (newVisit) {
        fVisit = TrackVisit{};
        tracker().reset();
    }
    const SInt32 bpm = fPlayerStatus->trackBPM();
    // A track with no tempo leaves trackPreviouslyAssigned as it was: false after a new visit.
    if (bpm > 0) fVisit.trackPreviouslyAssigned = trackAssigned(fPlayerStatus->persistentID(), bpm, false);
    // A tempo found in the list loads settled (100), so the check mark shows; any other loaded
    // tempo loads unconfirmed (10).
    tracker().trackLoaded(bpm, fVisit.trackPreviouslyAssigned ? BPMTracker::kSettledAccuracy
                                                              : BPMTracker::kUnconfirmedAccuracy);
    fMainWindow->updateBPM();
    fMainWindow->updateBPMButtons();
}

void Controller::showTrack() {
    fMainWindow->updateTrackView();
    fMainWindow->updatePlayerControls();
}

void Controller::applicationWillFinishLaunching() {
    assertMainThread();
    // From here until stopObservingPlayerInfo at quit or destruction, every player notice reaches
    // trackChanged.
    fEnvironment.observePlayerInfo(
        [this](const NSNotification& notification) { trackChanged(notification); });
}

void Controller::applicationDidFinishLaunching() {
    assertMainThread();
    // Hot keys; the desktop has no services menu to register with.
    if (fHotKeys) {
        fHotKeys->setHotKey1Listener(this, [this] { fHotKeyActions->hotKey1Action(); });
        fHotKeys->setHotKey2Listener(this, [this] { fHotKeyActions->hotKey2Action(); });
    }
    fVersionCheck->checkWeekly();
}

void Controller::applicationWillTerminate() {
    assertMainThread();
    // Teardown order: notices and the metronome stop first, then player observation and the
    // monitor, so no callback runs while the list is saved and dropped.
    fNotifier->dismissAtOnce();
    tracker().stopMetronome();
    fEnvironment.stopObservingPlayerInfo();
    fMonitor->stop();
    // A save that failed while the folder could not be written is tried once more before the
    // list goes; it logs its own failure.
    if (fAssignments && fAssignments->savePending()) fAssignments->save();
    fAssignments.reset();
    ReportedByStore(fPreferences.synchronize(kBeatwickPreferencesDomain));
    // Example: with both settings on, the player quits only if this program launched it at
    // start-up.
    if (fDefaults.boolForKey("QuitiTunesOnQuit") &&
        (!fDefaults.boolForKey("QuitOnlyIfStarted") || fDidLaunchiTunes)) {
        if (auto player = WorkspaceAdditions::runningApplicationWithIdentifier(kPlayerBundleIdentifier))
            player->terminate();
    }
}

bool Controller::applicationShouldHandleReopen(bool) {
    assertMainThread();
    // A minimized window is not visible on the desktop.
    if (!(window() && window()->isVisible() && !window()->isMinimized())) showMainWindow();
    return false;
}

void Controller::appDidActivate() {
    assertMainThread();
    if (fWakeUpNSSound) fWakeUpNSSound->play();
    fNotifier->hideNotifyWindow();
}

void Controller::appDidResignActive() {
    assertMainThread();
    // The metronome stops when the application goes to the background, and the window redraws its
    // metronome state.
    fMainWindow->stopMetronome();
    fMainWindow->updateMetronome();
}

// ---------------------------------------------------------------------------------------------
// The player.

void Controller::trackChanged(const NSNotification& notification) {
    assertMainThread();
    fMonitor->noticeArrived(notification);
}

void Controller::appWasLaunched(const NSRunningApplication& application) {
    assertMainThread();
    // Only the player's bundle identifier counts; other applications are ignored.
    if (application.bundleIdentifier == kPlayerBundleIdentifier) iTunesLaunched();
}

void Controller::appWasTerminated(const NSRunningApplication& application) {
    assertMainThread();
    if (application.bundleIdentifier == kPlayerBundleIdentifier) iTunesTerminated();
}

// Each refresh is a turn of the monitor's: one budget, so that a player that does not answer costs
// it one time-out, not one per request, and never right after another turn.
void Controller::iTunesLaunched() {
    fMonitor->playerLaunched([this] {
        fPlayerStatus->updateWithPlayerBridge();
        loadTempoOfCurrentTrack(true);
        fPlaylistMenus->getGenreList();
        fMainWindow->fillGenreButton();
        showTrack();
    });
}

// A player runs again by then only if another took its place; the one that quit is not asked.
void Controller::iTunesTerminated() {
    fMonitor->playerQuit([this] {
        fPlayerStatus->updateWithPlayerBridge();
        loadTempoOfCurrentTrack(true);
        showTrack();
    });
}

bool Controller::iTunesIsRunning() {
    assertMainThread();
    return WorkspaceAdditions::applicationWithIdentifierRunning(kPlayerBundleIdentifier);
}

bool Controller::iTunesIsActive() {
    assertMainThread();
    auto active = fEnvironment.activeApplication();
    return active && active->bundleIdentifier == kPlayerBundleIdentifier;
}

bool Controller::iTunesIsResponding(UInt32 ticks) {
    assertMainThread();
    // Asks through the monitor, within the given tick budget.
    return fMonitor->playerResponds(ticks);
}

void Controller::openFile(const std::string& path) {
    assertMainThread();
    // Opened with the desktop's default handler for that file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

// ---------------------------------------------------------------------------------------------
// Tempo assignment.

bool Controller::trackAssigned(SInt64 persistentID, SInt32 bpm, bool updateValue) {
    assertMainThread();
    // A tempo of 0 or an ID that isRealID rejects is never assigned, nor is anything while keeping
    // is off. updateValue picks update over lookup.
    if (bpm == 0 || !AssignedTracks::isRealID(persistentID)) return false;
    if (!keepsAssignments()) return false;
    return updateValue ? fAssignments->update(persistentID, bpm) : fAssignments->lookup(persistentID, bpm);
}

void Controller::applyBPM() {
    assertMainThread();
    // One command: once the player has left a request unanswered, nothing else waits for it.
    fPlayer.refreshAnswered([this] { assignDisplayedBPM(); });
}

void Controller::assignDisplayedBPM() {
    // 0 while fewer than four taps are recorded: Assign then does nothing.
    const int bpm = tracker().displayBPM();
    if (bpm == 0) return;
    std::shared_ptr<PlayerTrack> track = fPlayer.currentTrack();
    if (!track) {
        // No current track: an alert only when the player also fails the probe; a responsive
        // player with no track gives none.
        if (!iTunesIsResponding(PlayerStatus::kProbeTicks)) assignBPMFailed();
        return;
    }
    if (fDefaults.boolForKey("AdvanceWithBPM")) tracker().stopMetronome();
    // Nothing is written that could not be recorded, and a write that was not sent is no Assign.
    const std::optional<SInt64> id = idToRecord(*track);
    if (!id || !track->setBpm(bpm)) {
        assignBPMFailed();
        return;
    }
    // The status takes the written tempo before the window shows it.
    fPlayerStatus->setTrackBPM(bpm);
    // Recorded only under a real ID with keeping on, and saved at once after each record.
    if (AssignedTracks::isRealID(*id) && keepsAssignments()) {
        fAssignments->record(*id, bpm);
        fAssignments->save();
    }
    fPlayerStatus->setAssigned(true);
    fMainWindow->showAssigned(fPlayerStatus->trackBPM());
    fVisit.currentTrackAssigned = true;
    fVisit.assignedBPM = bpm;
    fMainWindow->updateBPMButtons();
    // Rules run after the assigned flags are set.
    applyRules();
    track.reset();

    // A window closed since the hot key counts as none remembered.
    std::optional<XWindowID> previous = fHotKeyActions->previousWindow();
    if (previous && !fEnvironment.windowExists(*previous)) previous.reset();
    // A remembered window, from a hot-key Assign, takes the place of advancing, even with
    // AdvanceWithBPM on; SwitchToPrevApp decides whether it is activated.
    if (previous) {
        if (fDefaults.boolForKey("SwitchToPrevApp")) fEnvironment.activateWindow(*previous);
    } else if (fDefaults.boolForKey("AdvanceWithBPM")) {
        if (fDefaults.boolForKey("AdvancePlus"))
            fPlayerCommands->nextPlusSkipForward(PlayerCommands::Sender::None);
        else
            fPlayerCommands->nextTrack(PlayerCommands::Sender::None);
    }
    // Forgotten in every case, so a later Assign does not reuse it.
    fHotKeyActions->forgetPreviousWindow();
}

std::optional<SInt64> Controller::idToRecord(const PlayerTrack& track) {
    // The ID read is used only when reading it cut no request short (counter compared before and
    // after) and nothing in the refresh went unanswered.
    const unsigned cutBefore = fPlayer.requestsCutShort();
    const SInt64 id = track.persistentId();
    if (fPlayer.requestsCutShort() == cutBefore && !fPlayer.refreshUnanswered()) return id;
    // The player was too slow to tell it: the track shown is the one it plays, unless it has
    // told of another since.
    const SInt64 shown = fPlayerStatus->persistentID();
    // Otherwise the shown track's ID is used, if the monitor says it is still the player's track
    // and it is a real ID.
    if (fMonitor->showsPlayersTrack() && AssignedTracks::isRealID(shown)) return shown;
    // With keeping off nothing is recorded, so the doubtful ID only lets the write go ahead.
    if (!keepsAssignments()) return id;
    // Null makes assignDisplayedBPM skip the write and show the failure alert.
    return std::nullopt;
}

void Controller::assignBPMFailed() {
    NSAlert alert;
    alert.addButtonWithTitle(NSLocalizedString("OK", ""));
    alert.messageText = NSLocalizedString("Save BPM failed", "");
    alert.informativeText = NSLocalizedString("ITUNESNOTRESPONDING", "");
    alert.alertStyle = NSAlertStyle::Critical;
    // As a sheet the main window is shown when it closes; with no sheet window the alert runs
    // modal.
    if (Window* sheet = sheetWindow()) {
        alert.beginSheetModalForWindow(sheet, [this](NSModalResponse) { showMainWindow(); });
    } else {
        alert.runModal();
    }
}

// ---------------------------------------------------------------------------------------------
// Window settings, hot keys, the notifier's channels.

void Controller::windowStyleChanged() {
    fMainWindow->windowStyleChanged();
    // The preferences window that changed the setting among them.
    if (fPrefsController->hasLoaded()) keepAboveMainWindow(fPrefsController->window());
    if (AboutWindowController* about = AboutWindowController::existingController())
        keepAboveMainWindow(*about->window());
    for (FeedbackWindowController* form : FeedbackWindowController::openForms())
        keepAboveMainWindow(*form->window());
}

std::optional<XWindowID> Controller::activeWindow() {
    assertMainThread();
    return fEnvironment.activeWindow();
}
void Controller::activateIgnoringOtherApps() {
    assertMainThread();
    Application::sharedApplication().activateIgnoringOtherApps(true);
}

bool Controller::applicationIsActive() {
    assertMainThread();
    return Application::sharedApplication().isActive();
}

void Controller::requestUserAttention(bool critical) {
    assertMainThread();
    Application::sharedApplication().requestUserAttention(
        critical ? NSRequestUserAttentionType::CriticalRequest
                 : NSRequestUserAttentionType::InformationalRequest);
}

void Controller::playSystemSound(const std::string& name) {
    assertMainThread();
    // Held until the next call replaces it; an unknown name leaves it null and plays nothing.
    fNoticeSound = NSSound::soundNamed(name);
    if (fNoticeSound) fNoticeSound->play();
}

void Controller::deliverUserNotification(const std::string& title, const std::string& subtitle,
                                         const std::string& informativeText) {
    assertMainThread();
    NSUserNotificationCenter::defaultUserNotificationCenter().deliverNotification(
        {title, subtitle, informativeText});
}

void Controller::performMenuCommand(MenuCommand command) {
    assertMainThread();
    using enum MenuCommand;
    using Sender = PlayerCommands::Sender;
    using Command = std::function<void(Controller&)>;
    // Turns a PlayerCommands member into a map entry; tempo does the same for MainWindow steps.
    auto player = [](void (PlayerCommands::*send)()) {
        return [send](Controller& c) { (c.playerCommands().*send)(); };
    };
    auto tempo = [](void (MainWindow::*step)()) {
        return [step](Controller& c) { (c.mainWindow().*step)(); };
    };
    // Built once, on the first call; every entry takes the Controller as its argument, so none
    // captures this.
    static const std::map<MenuCommand, Command> commands = {
        {ShowAboutWindow, &Controller::showAboutWindow},
        {CheckForNewVersion, [](Controller& c) { c.fVersionCheck->checkAsked(); }},
        {ShowPreferenceWindow, &Controller::showPreferenceWindow},
        {Quit, [](Controller& c) { c.fEnvironment.terminateApplication(); }},
        {ApplyBPM, &Controller::applyBPM},
        {HalveBPM, tempo(&MainWindow::halveBPM)},
        {DoubleBPM, tempo(&MainWindow::doubleBPM)},
        {IncrementBPM, tempo(&MainWindow::incrementBPM)},
        {DecrementBPM, tempo(&MainWindow::decrementBPM)},
        {StartStopMetronome, [](Controller& c) { c.tracker().startStopMetronome(); }},
        {PausePlayTrack, player(&PlayerCommands::pausePlayTrack)},
        {NextTrack, [](Controller& c) { c.playerCommands().nextTrack(Sender::Control); }},
        {PreviousTrack, player(&PlayerCommands::previousTrack)},
        {SkipForward, player(&PlayerCommands::skipForward)},
        {SkipBack, player(&PlayerCommands::skipBack)},
        {NextPlusSkipForward, [](Controller& c) { c.playerCommands().nextPlusSkipForward(Sender::Control); }},
        {GetTrackInfo, [](Controller& c) { c.playlistMenus().getTrackInfo(); }},
        {SwitchToiTunes, player(&PlayerCommands::switchToiTunes)},
        {RatingUp, player(&PlayerCommands::ratingUp)},
        {RatingDown, player(&PlayerCommands::ratingDown)},
        {VolumeUp, player(&PlayerCommands::volumeUp)},
        {VolumeDown, player(&PlayerCommands::volumeDown)},
        {ShowMainWindow, &Controller::showMainWindow},
        {ShowFeedbackWindow, [](Controller& c) { c.showFeedbackForm(true); }},
        {ShowSupportWindow, [](Controller& c) { c.showFeedbackForm(false); }},
        {LinkHomepage, [](Controller& c) { openWebLink(kHomepageURL, c.sheetWindow()); }},
        {LinkSupport, [](Controller& c) { openWebLink(kSupportURL, c.sheetWindow()); }},
    };
    // A command missing from the map does nothing.
    if (auto found = commands.find(command); found != commands.end()) found->second(*this);
}

bool Controller::metronomeIsPlaying() {
    assertMainThread();
    return tracker().metronomeIsPlaying();
}

int Controller::menuDisplayedBPM() {
    assertMainThread();
    return tracker().displayBPM();
}

bool Controller::mainWindowIsVisible() {
    assertMainThread();
    return window() && window()->isVisible();
}

std::optional<PropertyList::Dictionary> Controller::storedShortcuts() {
    assertMainThread();
    auto value = fDefaults.objectForKey("Shortcuts");
    if (!value || !value->dictionary()) return std::nullopt;
    return *value->dictionary();
}

void Controller::storeShortcuts(const PropertyList::Dictionary& shortcuts) {
    assertMainThread();
    fDefaults.setObject(PropertyList(shortcuts), "Shortcuts");
}

void Controller::keepAboveMainWindow(Window& other) {
    // Another window floats with the main window only while that one is above normal level;
    // otherwise its transient parent is cleared.
    const bool floating = window() && window()->level() > NSNormalWindowLevel;
    other.setTransientFor(floating ? window() : nullptr);
}

void Controller::showPreferenceWindow() {
    keepAboveMainWindow(fPrefsController->window());
    fPrefsController->showWindow();
}

void Controller::showFeedbackForm(bool isFeedback) {
    // Made anew for each command; the form shown before owns itself.
    if (!fFeedbackController) fFeedbackController = new FeedbackWindowController();
    fFeedbackController->setIsFeedback(isFeedback);
    keepAboveMainWindow(*fFeedbackController->window());
    fFeedbackController->showWindow();
    // The shown form owns itself; the next command makes a new one.
    fFeedbackController = nullptr;
}

void Controller::showAboutWindow() {
    AboutWindowController& about = AboutWindowController::aboutController();
    keepAboveMainWindow(*about.window());
    about.showWindow();
}

void Controller::beep() {
    assertMainThread();
    NSBeep();
}

UInt32 Controller::currentModifierFlags() {
    assertMainThread();
    return fEnvironment.currentModifierFlags();
}

void Controller::launchPlayer() {
    assertMainThread();
    fEnvironment.launchPlayer();
}

// ---------------------------------------------------------------------------------------------
// Rules.

RulesController& Controller::rulesController() {
    assertMainThread();
    // Created on first use, by the rules pane or by applyRules after an Assign.
    if (!fRules) fRules = std::make_unique<RulesController>(fDefaults, NSNotificationCenter::defaultCenter());
    return *fRules;
}

void Controller::applyRules() {
    rulesController().applyRules(*fPlayerStatus, *fRulesHost);
}

void Controller::activatePlayer() {
    assertMainThread();
    fRulesHost->activatePlayer();
}
