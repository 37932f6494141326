/*
 * Builds the preferences window on first use: two panes from static tables of control specs, a
 * rules pane filled by an optional factory, and a shortcuts pane, switched by an exclusive toolbar
 * action group. Each spec names a defaults key, a control kind and a PrefAction. buildControl
 * loads the key's value into the control and installs a handler that writes the key back and then
 * calls perform, which previews a sound or posts a named notification. window() and setPrefView
 * both build through awakeFromNib when needed. The sound pop-ups list the bundle's .aiff files, or
 * theme sound files found under the XDG data folders.
 */
#include "Source/Preferences/PrefsController.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <set>

#include "Source/AssignedTracks.h"
#include "Source/MainWindowSettings.h"
#include "Source/NewVersionAlert.h"
#include "Source/PlayerCommands.h"
#include "Source/Preferences/PrefsWindow.h"
#include "Source/Preferences/ShortcutsPane.h"
#include "Source/Toolkit/IntegerOnlyNumberFormatter.h"
#include "Source/WebLinks.h"
#include "platform/AppKit/Alert.h"
#include "platform/AppKit/Image.h"
#include "platform/AppKit/PopUpButton.h"
#include "platform/AppKit/TextField.h"
#include "platform/AppKit/View.h"
#include "platform/AudioToolbox/NSSound.h"
#include "platform/Foundation/Bundle.h"
#include "platform/Foundation/NotificationCenter.h"
#include "platform/Foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// What a control does after writing its key.
enum class PrefAction {
    // None means writing the key is all that happens.
    None,
    SetTapSound,
    SetAlternateSound,
    SetSound,
    SoundSettingsChanged,
    SkipChanged,
    MinMaxBPMChanged,
    MetronomeStyleChanged,
    WindowStyleChanged,
    HalfStarRatingsChanged,
};

// The kind decides both the widget buildControl makes and its layout in buildPane: Check spans the
// whole row, while every other kind gets a label on the left.
enum class ControlKind {
    Check,     // a boolean
    TapSound,  // a pop-up of the bundle's sounds, by name
    AlternateSound,
    SystemSound,  // a pop-up of the system's named sounds
    Choice,       // a pop-up of fixed titles standing for integers
    Integer,      // a whole-number field stored as a number
    Seconds,      // a whole-number field stored as text
};

// The value becomes the pop-up item's tag, so the defaults hold this integer rather than the
// title.
struct Choice {
    const char* title;
    long value;
};

// The identifier is also the value stored under kSelectedPrefViewKey, and the key into both fPanes
// and fToolbarItems.
struct ToolbarSpec {
    const char* identifier;
    const char* label;
    const char* image;  // empty: the system's preferences image
};

// The order here is the order of the toolbar and of toolbarItemIdentifiers.
const ToolbarSpec kToolbarSpecs[] = {
    {PrefsController::kGeneralIdentifier, "General", ""},
    {PrefsController::kNotificationsIdentifier, "Notifications", "NotifyPrefs.png"},
    {PrefsController::kRulesIdentifier, "Rules", "RulePrefs.png"},
    {PrefsController::kHotKeysIdentifier, "Shortcuts", "ShortcutPrefs.png"},
};

// A linear search. It returns null for an identifier not in the table, and setPrefView's title
// then falls back to "General".
const ToolbarSpec* toolbarSpec(const std::string& identifier) {
    for (const ToolbarSpec& spec : kToolbarSpecs)
        if (identifier == spec.identifier) return &spec;
    return nullptr;
}

std::string localized(const char* key) {
    return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

// Layout is in pixels. Rows are kRowHeight apart and each control is kRowHeight - 4 tall.
constexpr int kPaneWidth = 480;
constexpr int kMargin = 20;
constexpr int kRowHeight = 26;
constexpr NSSize kRulesPaneSize{560, 360};
constexpr NSSize kShortcutsPaneSize{480, 600};

// The names without extension of the folder's files of that extension, as the listing gives them.
std::vector<std::string> soundNamesIn(const std::string& folder, const std::string& extension) {
    // A folder that cannot be opened gives an empty list. Only the top level is listed, in
    // directory order without sorting. The extension compares case-sensitively, so Click.AIFF is
    // skipped.
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return names;
    for (const fs::directory_entry& entry : it) {
        const fs::path& path = entry.path();
        if (!entry.is_regular_file(error)) continue;
        if (path.extension() != "." + extension) continue;
        names.push_back(path.stem().string());
    }
    return names;
}

// The sound theme's files, subfolders included, with the extensions the system plays by name.
std::vector<std::string> themeSoundNamesIn(const std::string& folder) {
    // Each extension includes its dot, as path::extension returns it, and the comparison is
    // case-sensitive.
    static const std::set<std::string> extensions = {".oga", ".ogg", ".wav", ".flac", ".aiff", ".aif"};
    std::vector<std::string> names;
    std::error_code error;
    // Subfolders denied by permissions are skipped. Any other error, whether opening the folder or
    // advancing, ends the walk and keeps the names found so far. The same name may appear more
    // than once, and sounds() removes the repeats.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // A file whose type cannot be read is skipped without stopping the walk.
        std::error_code typeError;
        if (it->is_regular_file(typeError) && extensions.contains(it->path().extension().string()))
            names.push_back(it->path().stem().string());
    }
    return names;
}

// Follows the XDG base-directory order: the user's data home first (XDG_DATA_HOME, else
// $HOME/.local/share), then each XDG_DATA_DIRS entry, using the standard default when that
// variable is unset or empty. /sounds is appended to each. With neither XDG_DATA_HOME nor HOME
// set, no user folder is listed.
std::vector<std::string> systemSoundFolders() {
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home)
        folders.push_back(std::string(home) + "/sounds");
    else if (const char* user = std::getenv("HOME"))
        folders.push_back(std::string(user) + "/.local/share/sounds");
    std::string dirs = std::getenv("XDG_DATA_DIRS") && *std::getenv("XDG_DATA_DIRS")
                           ? std::getenv("XDG_DATA_DIRS")
                           : "/usr/local/share:/usr/share";
    // Splits on ':' and drops the empty pieces that "::" or a trailing colon produce. For example,
    // "a::b" gives a/sounds and b/sounds: start goes 0, 2, 3, then 5, which exceeds size 4 and
    // ends the loop.
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        if (end > start) folders.push_back(dirs.substr(start, end - start) + "/sounds");
        start = end + 1;
    }
    return folders;
}

}  // namespace

// choices is filled only for the Choice kind. key and title point at string literals, which
// outlive the static tables.
struct PrefsController::ControlSpec {
    ControlKind kind;
    const char* key;
    const char* title;
    PrefAction action;
    std::vector<Choice> choices{};
};

PrefsController::PrefsController(NSUserDefaults& defaults, SoundSources sources)
    : fDefaults(defaults), fSources(std::move(sources)) {}

// The controller is removed from the notification center before any member is destroyed.
PrefsController::~PrefsController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    // The pane's recorders live in the window; the pane lets go of them before it goes.
    fShortcuts.reset();
}

PrefsWindow& PrefsController::window() {
    // The window and every pane are built on first access.
    if (!fHasLoaded) awakeFromNib();
    return *fWindow;
}

void PrefsController::showWindow() {
    PrefsWindow& shown = window();
    // The window is centered only when hidden, so a window the user moved keeps its place while it
    // stays open.
    if (!shown.isVisible()) shown.center();
    shown.makeKeyAndOrderFront();
}

const std::vector<std::string>& PrefsController::toolbarItemIdentifiers() {
    // Built once from kToolbarSpecs on the first call, then shared by every controller.
    static const std::vector<std::string> identifiers = [] {
        std::vector<std::string> list;
        for (const ToolbarSpec& spec : kToolbarSpecs) list.emplace_back(spec.identifier);
        return list;
    }();
    return identifiers;
}

// fHasLoaded is set first because setPrefView, called below, would otherwise enter awakeFromNib
// again. The panes are hidden before setPrefView picks the saved one and sizes the window to it.
void PrefsController::awakeFromNib() {
    fHasLoaded = true;
    fWindow = std::make_unique<PrefsWindow>(NSSize{kPaneWidth, 100});
    fGeneralView = buildPane(generalSpecs(), &PrefsController::helpGeneral);
    fNotificationsView = buildPane(notificationSpecs(), &PrefsController::helpNotifications);
    fRulesView = buildRulesPane();
    fHotKeysView = new View(NSRect{{0, 0}, kShortcutsPaneSize}, fWindow->contentView());
    fPanes = {{kGeneralIdentifier, fGeneralView},
              {kNotificationsIdentifier, fNotificationsView},
              {kRulesIdentifier, fRulesView},
              {kHotKeysIdentifier, fHotKeysView}};
    for (const auto& [identifier, pane] : fPanes) pane->hide();
    buildToolbar();
    setPrefView(std::nullopt);
    fShortcuts = std::make_unique<ShortcutsPane>(fDefaults, *fHotKeysView);
    // hotKeyUpdater is passed as it stands at this point. The menu-key callback instead reads
    // menuKeyEquivalentsChanged when it fires, so that callback may be set after the window is
    // built.
    fShortcuts->setHotKeyUpdater(hotKeyUpdater);
    fShortcuts->menuKeyEquivalentsChanged = [this] {
        if (menuKeyEquivalentsChanged) menuKeyEquivalentsChanged();
    };
    connect(fShortcuts->helpButton(), &QPushButton::clicked, this, [this] { helpShortcuts(); });
    fShortcuts->setupShortCuts();
}

View* PrefsController::buildRulesPane() {
    auto* pane = new View(NSRect{{0, 0}, kRulesPaneSize}, fWindow->contentView());
    pane->resize(static_cast<int>(kRulesPaneSize.width), static_cast<int>(kRulesPaneSize.height));
    // Leaves a bottom strip of one row plus half a margin for the help button: 360 - 26 - 10 = 324
    // pixels for the factory's content.
    const int contentHeight = pane->height() - kRowHeight - kMargin / 2;
    // Without rulesPaneFactory, the pane holds only the help button.
    if (rulesPaneFactory) {
        fRulesContent = rulesPaneFactory(pane);
        fRulesContent->setGeometry(0, 0, pane->width(), contentHeight);
    }
    auto* helpButton = new QPushButton(QStringLiteral("?"), pane);
    helpButton->setObjectName(QStringLiteral("help"));
    helpButton->setGeometry(pane->width() - kMargin - 26, contentHeight, 26, kRowHeight - 4);
    connect(helpButton, &QPushButton::clicked, this, [this] { helpRules(); });
    return pane;
}

void PrefsController::buildToolbar() {
    fToolbar = new QToolBar(QString::fromLatin1(kToolbarIdentifier));
    fToolbar->setObjectName(QString::fromLatin1(kToolbarIdentifier));
    fToolbar->setMovable(false);
    fToolbar->setFloatable(false);
    fToolbar->setContextMenuPolicy(Qt::PreventContextMenu);  // no customization
    fToolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    fToolbar->setIconSize(QSize(32, 32));
    fToolbarGroup = new QActionGroup(fToolbar);
    fToolbarGroup->setExclusive(true);
    for (const ToolbarSpec& spec : kToolbarSpecs) {
        QIcon icon;
        // An empty image name selects the style's standard icon. A named image that fails to load
        // leaves the item with no icon.
        if (*spec.image) {
            if (auto image = NSImage::imageNamed(spec.image))
                icon = QIcon(QPixmap::fromImage(image->qtImage()));
        } else {
            icon = fToolbar->style()->standardIcon(QStyle::SP_FileDialogDetailedView);
        }
        QAction* item = fToolbar->addAction(icon, QString::fromStdString(localized(spec.label)));
        item->setCheckable(true);
        // selectedItemIdentifier recovers the shown pane from the identifier stored in the
        // action's data.
        item->setData(QString::fromLatin1(spec.identifier));
        fToolbarGroup->addAction(item);
        const std::string identifier = spec.identifier;
        connect(item, &QAction::triggered, this, [this, identifier] { setPrefView(identifier); });
        fToolbarItems[identifier] = item;
    }
    // General is checked at build time; setPrefView, which runs right after, checks the saved
    // choice instead.
    fToolbarItems[kGeneralIdentifier]->setChecked(true);
    fWindow->setMenuBar(fToolbar);
}

QAction* PrefsController::toolbarItem(const std::string& identifier) const {
    const auto found = fToolbarItems.find(identifier);
    return found == fToolbarItems.end() ? nullptr : found->second;
}

std::string PrefsController::selectedItemIdentifier() const {
    // Returns an empty string when the toolbar is not built or no action is checked.
    QAction* checked = fToolbarGroup ? fToolbarGroup->checkedAction() : nullptr;
    return checked ? checked->data().toString().toStdString() : std::string();
}

View* PrefsController::paneView(const std::string& identifier) const {
    const auto found = fPanes.find(identifier);
    return found == fPanes.end() ? nullptr : found->second;
}

// With an identifier (a toolbar click), the choice is saved to the defaults. Without one (at
// build), the saved choice is read. An unknown or empty identifier falls back to General, and
// General's toolbar item is then checked.
void PrefsController::setPrefView(const std::optional<std::string>& identifier) {
    if (!fHasLoaded) awakeFromNib();
    std::string choice;
    if (identifier) {
        choice = *identifier;
        fDefaults.setObject(PropertyList(choice), kSelectedPrefViewKey);
    } else {
        choice = fDefaults.stringForKey(kSelectedPrefViewKey).value_or("");
    }
    View* pane = paneView(choice);
    if (!pane) {
        pane = fGeneralView;
        choice = kGeneralIdentifier;
    }
    fToolbarItems[choice]->setChecked(true);
    // For the pane already shown, only the check mark is set and the window is not resized.
    if (pane == fCurrentPane) return;

    // The top and right edges stay; the window grows or shrinks downward and to the left.
    const QSize current = fWindow->contentView()->size();
    constexpr double scale = 1.0;  // one point is one pixel here
    // The differences are signed. Switching from the 612-pixel-high General pane to the 360-high
    // Rules pane gives dh = 360 - 612 = -252, so origin.y rises by 252 while the height falls by
    // 252.
    const double dh = static_cast<float>((pane->height() - current.height()) * scale);
    const double dw = static_cast<float>((pane->width() - current.width()) * scale);
    NSRect frame = fWindow->frameRect();
    frame.origin.y -= dh;
    frame.size.height += dh;
    frame.origin.x -= dw;
    frame.size.width += dw;

    // The new pane stays hidden while the frame changes, then is shown at the content origin.
    pane->hide();
    if (fCurrentPane) fCurrentPane->hide();
    fCurrentPane = pane;
    fWindow->setFrameRect(frame);
    pane->setGeometry(0, 0, pane->width(), pane->height());
    pane->show();

    // The title comes from the toolbar action checked just above.
    const ToolbarSpec* spec = toolbarSpec(selectedItemIdentifier());
    fWindow->setTitle(localized(spec ? spec->label : "General"));
}

QWidget* PrefsController::controlForKey(const std::string& key) const {
    const auto found = fControls.find(key);
    return found == fControls.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------------------------------------
// The panes.

const std::vector<PrefsController::ControlSpec>& PrefsController::generalSpecs() {
    using enum ControlKind;
    using enum PrefAction;
    static const std::vector<PrefsController::ControlSpec> specs = {
        {TapSound, "TapSound", "Tap sound:", SetTapSound},
        {Check, "PlayClickOnTap", "Play the tap sound for taps and beats", SoundSettingsChanged},
        {AlternateSound, "AlternateSound", "Accent sound:", SetAlternateSound},
        {Check, "PlayAlternate", "Play the accent sound", SoundSettingsChanged},
        {Choice,
         "AlternateBeat",
         "Accent on beat:",
         SoundSettingsChanged,
         {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 4}}},
        {Choice,
         "MetronomeStyle",
         "Metronome:",
         MetronomeStyleChanged,
         {{"Pendulum", 0}, {"Flashing light", 1}}},
        {Integer, "MinRunningBPM", "Running tempo from:", MinMaxBPMChanged},
        {Integer, "MaxRunningBPM", "Running tempo to:", MinMaxBPMChanged},
        {Check, MainWindowSettings::kMakeFloatingWindowKey, "Keep the window above other windows",
         WindowStyleChanged},
        {Check, MainWindowSettings::kAllowHalfStarRatingKey, "Allow half-star ratings",
         HalfStarRatingsChanged},
        {Check, AssignedTracks::kKeepTrackKey, "Remember the tracks whose tempo Beatwick set", None},
        {Check, "SkipIfHasBPM", "Skip tracks that have a tempo", None},
        {Check, "OnlyIfConfirmed", "Only skip tracks whose tempo Beatwick set", None},
        {Check, "AdvanceWithBPM", "Go to the next track after assigning a tempo", SkipChanged},
        {Check, "AdvancePlus", "And skip into it", SkipChanged},
        {Seconds, PlayerCommands::kAdvanceSecondsKey, "Seconds to skip:", SkipChanged},
        {Check, "SwitchToPrevApp", "Return to the previous application after assigning", None},
        {Check, "StartiTunesOnLaunch", "Start the player with Beatwick", None},
        {Check, "QuitiTunesOnQuit", "Quit the player with Beatwick", None},
        {Check, "QuitOnlyIfStarted", "Only when Beatwick started it", None},
        {Check, NewVersionAlert::kCheckForUpdatesKey, "Check for updates once a week", None},
    };
    return specs;
}

const std::vector<PrefsController::ControlSpec>& PrefsController::notificationSpecs() {
    using enum ControlKind;
    using enum PrefAction;
    static const std::vector<PrefsController::ControlSpec> specs = {
        {Check, "DoNotify", "Tell me when a track has no tempo", None},
        {Choice, "NotifyType", "Show:", None, {{"A desktop notification", 0}, {"A notice window", 1}}},
        {Check, "NotifyBPMSkeptical", "Also when Beatwick did not set the tempo", None},
        {Check, "NotifyIfiTunesInactive", "Not while the player is in front", None},
        {Check, "NotifyBounceIcon", "Ask for attention", None},
        {Check, "NotifyBounceRepeat", "Until Beatwick is activated", None},
        {Check, "NotifyPlaySound", "Play a sound", None},
        {SystemSound, "NotifySound", "Sound:", SetSound},
        {Check, "NotifySoundRepeat", "Repeat the sound", None},
    };
    return specs;
}

View* PrefsController::buildPane(const std::vector<ControlSpec>& specs, void (PrefsController::*help)()) {
    // One row per spec, one more for the help button, plus top and bottom margins. The general
    // pane's 21 specs give 40 + 26 * 22 = 612; the notification pane's 9 give 300.
    const int height = kMargin * 2 + kRowHeight * static_cast<int>(specs.size() + 1);
    auto* pane = new View(NSRect{{0, 0}, {kPaneWidth, static_cast<CGFloat>(height)}}, fWindow->contentView());
    pane->resize(kPaneWidth, height);
    int y = kMargin;
    for (const ControlSpec& spec : specs) {
        QWidget* control = buildControl(spec, pane);
        // A checkbox carries its own title across the row. Other kinds get a 180-wide label and
        // sit 190 pixels in: 60 wide for number fields and 220 for pop-ups.
        if (spec.kind == ControlKind::Check) {
            control->setGeometry(kMargin, y, kPaneWidth - 2 * kMargin, kRowHeight - 4);
        } else {
            auto* label = new QLabel(QString::fromStdString(localized(spec.title)), pane);
            label->setGeometry(kMargin, y, 180, kRowHeight - 4);
            control->setGeometry(
                kMargin + 190, y,
                spec.kind == ControlKind::Integer || spec.kind == ControlKind::Seconds ? 60 : 220,
                kRowHeight - 4);
        }
        // If a key appears again, its later widget replaces the earlier one in fControls, which
        // selectedTitle reads.
        fControls[spec.key] = control;
        y += kRowHeight;
    }
    auto* helpButton = new QPushButton(QStringLiteral("?"), pane);
    helpButton->setObjectName(QStringLiteral("help"));
    helpButton->setGeometry(kPaneWidth - kMargin - 26, y, 26, kRowHeight - 4);
    // help is a member-function pointer, called on this when the button is clicked.
    connect(helpButton, &QPushButton::clicked, this, [this, help] { (this->*help)(); });
    return pane;
}

QWidget* PrefsController::buildControl(const ControlSpec& spec, QWidget* pane) {
    // The key is copied into a std::string owned by each handler. The action travels to perform as
    // an int.
    const std::string key = spec.key;
    const int action = static_cast<int>(spec.action);
    switch (spec.kind) {
        case ControlKind::Check: {
            auto* box = new QCheckBox(QString::fromStdString(localized(spec.title)), pane);
            box->setChecked(fDefaults.boolForKey(key));
            // clicked is emitted only for user clicks, not by setChecked, so building the box
            // never writes the key.
            connect(box, &QCheckBox::clicked, this, [this, key, action](bool checked) {
                fDefaults.setBool(checked, key);
                perform(action);
            });
            return box;
        }
        case ControlKind::TapSound:
        case ControlKind::AlternateSound:
        case ControlKind::SystemSound: {
            auto* popUp = new PopUpButton(false, pane);
            const std::vector<std::string> names =
                spec.kind == ControlKind::SystemSound ? sounds() : tapSounds();
            for (const std::string& name : names) popUp->addItemWithTitle(name);
            popUp->selectItemWithTitle(fDefaults.stringForKey(key).value_or(""));
            popUp->action = [this, popUp, key, action] {
                // The title itself is stored, so the defaults hold a sound name, and the preview
                // handlers read it back from the pop-up.
                fDefaults.setObject(PropertyList(popUp->titleOfSelectedItem()), key);
                perform(action);
            };
            return popUp;
        }
        case ControlKind::Choice: {
            auto* popUp = new PopUpButton(false, pane);
            for (const Choice& choice : spec.choices)
                popUp->addItemWithTitle(localized(choice.title), choice.value);
            // The stored integer is matched against the item tags, not positions. For example,
            // AlternateBeat 3 selects the item tagged 3, which is at index 2.
            popUp->selectItemAtIndex(popUp->indexOfItemWithTag(fDefaults.integerForKey(key)));
            popUp->action = [this, popUp, key, action] {
                // With no selection, the key keeps its old value, but the action still runs.
                if (const PopUpItem* item = popUp->selectedItem()) fDefaults.setInteger(item->tag, key);
                perform(action);
            };
            return popUp;
        }
        case ControlKind::Integer:
        case ControlKind::Seconds: {
            auto* field = new TextField(pane);
            field->setFormatter(std::make_shared<IntegerOnlyNumberFormatter>());
            const bool asText = spec.kind == ControlKind::Seconds;
            // Seconds fields show the stored string and write the parsed integer back as text, so
            // entering 5 stores "5". Integer fields load only when the key exists, so an unset key
            // leaves the field empty rather than showing 0.
            if (asText) {
                field->setStringValue(fDefaults.stringForKey(key).value_or(""));
            } else if (fDefaults.objectForKey(key)) {
                field->setIntValue(static_cast<int>(fDefaults.integerForKey(key)));
            }
            field->action = [this, field, key, action, asText] {
                // An emptied field keeps the setting it had: nothing usable was entered.
                if (field->stringValue().empty()) return;
                if (asText)
                    fDefaults.setObject(PropertyList(std::to_string(field->intValue())), key);
                else
                    fDefaults.setInteger(field->intValue(), key);
                perform(action);
            };
            return field;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Actions.

void PrefsController::perform(int action) {
    // action is the int cast from PrefAction in buildControl; each value other than None calls one
    // handler.
    switch (static_cast<PrefAction>(action)) {
        case PrefAction::None:
            break;
        case PrefAction::SetTapSound:
            setTapSound();
            break;
        case PrefAction::SetAlternateSound:
            setAlternateSound();
            break;
        case PrefAction::SetSound:
            setSound();
            break;
        case PrefAction::SoundSettingsChanged:
            soundSettingsChanged();
            break;
        case PrefAction::SkipChanged:
            skipChanged();
            break;
        case PrefAction::MinMaxBPMChanged:
            minMaxBPMChanged();
            break;
        case PrefAction::MetronomeStyleChanged:
            metronomeStyleChanged();
            break;
        case PrefAction::WindowStyleChanged:
            windowStyleChanged();
            break;
        case PrefAction::HalfStarRatingsChanged:
            halfStarRatingsChanged();
            break;
    }
}

namespace {
void post(const char* name) {
    NSNotificationCenter::defaultCenter().postNotificationName(name);
}
}  // namespace

std::string PrefsController::selectedTitle(const char* key) const {
    // dynamic_cast gives null for a missing key or a widget that is not a pop-up. The resulting
    // empty title makes both preview handlers return without playing.
    const auto* popUp = dynamic_cast<const PopUpButton*>(controlForKey(key));
    return popUp ? popUp->titleOfSelectedItem() : std::string();
}

void PrefsController::previewBundleSound(const char* key) {
    const std::string title = selectedTitle(key);
    if (title.empty()) return;
    // Bundle sounds are .aiff files named by the pop-up's title. The loaded sound replaces the
    // previous preview held in fPreviewSound.
    fPreviewSound = NSSound::createWithContentsOfFile(bundleSoundsFolder() + "/" + title + ".aiff", true);
    if (fPreviewSound) fPreviewSound->play();
}

void PrefsController::setTapSound() {
    previewBundleSound("TapSound");
    post("TapSoundUpdate");
}

void PrefsController::setAlternateSound() {
    previewBundleSound("AlternateSound");
    post("AlternateSoundUpdate");
}

void PrefsController::setSound() {
    const std::string title = selectedTitle("NotifySound");
    if (title.empty()) return;
    // Loaded by name, the same way sounds() filtered names through canLoadNamedSound.
    fPreviewSound = NSSound::soundNamed(title);
    if (fPreviewSound) fPreviewSound->play();
}

void PrefsController::soundSettingsChanged() {
    post("SoundSettingsChanged");
}

void PrefsController::skipChanged() {
    post("SkipChanged");
}

void PrefsController::minMaxBPMChanged() {
    post("MinMaxBPMChanged");
}

void PrefsController::metronomeStyleChanged() {
    post("MetronomeStyleChanged");
}

void PrefsController::windowStyleChanged() {
    post("WindowStyleChanged");
}

// The notification is posted on every toggle. The alert appears only when half-star ratings were
// just turned on, as a sheet on the preferences window.
void PrefsController::halfStarRatingsChanged() {
    post("HalfStarRatingChanged");
    if (!fDefaults.boolForKey(MainWindowSettings::kAllowHalfStarRatingKey)) return;
    const NSBundle& bundle = NSBundle::mainBundle();
    NSAlert alert;
    alert.alertStyle = NSAlertStyle::Informational;
    alert.messageText = bundle.localizedStringForKey("ALERTS_HalfStarRating", "", "Alerts");
    alert.informativeText = bundle.localizedStringForKey("ALERTE_HalfStarRating", "", "Alerts");
    alert.addButtonWithTitle(bundle.localizedStringForKey("OK", "", "Alerts"));
    alert.beginSheetModalForWindow(fWindow.get(), [](NSModalResponse) {});
}

void PrefsController::openHelpAnchor(const std::string& anchor) {
    const NSBundle& bundle = NSBundle::mainBundle();
    // The help book's folder name comes from the bundle's Info dictionary, or Help when the entry
    // is absent. The anchor becomes the fragment of that book's index.html URL.
    const std::string book = bundle.objectForInfoDictionaryKey("CFBundleHelpBookName").value_or("Help");
    QUrl page =
        QUrl::fromLocalFile(QString::fromStdString(bundle.resourcePath() + "/" + book + "/index.html"));
    page.setFragment(QString::fromStdString(anchor));
    openWebLink(page.toString().toStdString(), fWindow.get());
}

// ---------------------------------------------------------------------------------------------
// Sound lists.

std::string PrefsController::bundleSoundsFolder() const {
    // fSources may supply the folder; otherwise the Sounds folder under the bundle's resource path
    // is used.
    return fSources.bundleSoundsFolder.value_or(NSBundle::mainBundle().resourcePath() + "/Sounds");
}

std::vector<std::string> PrefsController::tapSounds() const {
    return soundNamesIn(bundleSoundsFolder(), "aiff");
}

std::vector<std::string> PrefsController::sounds() const {
    // Earlier folders win: a name found again in a later folder is skipped by seen, so the user's
    // folder takes precedence over the system ones. When canLoadNamedSound is set, only names it
    // accepts are listed, and rejected names are not marked as seen.
    const std::vector<std::string> folders = fSources.systemSoundFolders.value_or(systemSoundFolders());
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::string& folder : folders)
        for (const std::string& name : themeSoundNamesIn(folder))
            if ((!fSources.canLoadNamedSound || fSources.canLoadNamedSound(name)) && seen.insert(name).second)
                names.push_back(name);
    return names;
}
