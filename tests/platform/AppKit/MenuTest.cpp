/*
 * Checks the menu model: lookup by tag, key equivalents gated by validation, update passes that
 * reach submenus, and shortcuts bound from a menu tree. It also checks how menus become Qt menu
 * bars, pop-up buttons and QMenus. Items are owned by their menu and submenus are handed over as
 * unique_ptrs, so tests keep raw item pointers to inspect afterwards. Titles with ampersands must
 * show as written in every Qt form. Filling a QMenu must reuse one Qt submenu per item and leave
 * the submenu's contents to its own opening.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/AppKit/Event.h"
#include "platform/AppKit/Menu.h"
#include "platform/AppKit/MenuShortcuts.h"
#include "platform/AppKit/PopUpButton.h"
#include "tests/support/TestApplication.h"

namespace {
// Builds a bare key-down whose characters and characters-ignoring-modifiers are the same string,
// so matching in these tests depends only on that string and the modifier mask.
NSEvent keyDown(const std::string& chars, uint32_t mask) {
    NSEvent e;
    e.type = NSEventType::KeyDown;
    e.characters = chars;
    e.charactersIgnoringModifiers = chars;
    e.modifierFlags = mask;
    return e;
}

// Titles as data gives them; Qt would read each "&" as a mnemonic marker.
const std::vector<std::string> kTitlesWithAmpersands{"R&B/Soul", "Rock & Roll", "Tom && Jerry", "&"};

// The titles the actions show: their text with Qt's markers read, and no mnemonic among them.
std::vector<std::string> shownTitles(const QList<QAction*>& actions) {
    std::vector<std::string> shown;
    for (const QAction* action : actions) {
        if (action->isSeparator()) continue;
        // QKeySequence::mnemonic finds a key only when a single & marker is left in the text, so
        // an empty result shows that every ampersand from the data reached Qt escaped.
        EXPECT_TRUE(QKeySequence::mnemonic(action->text()).isEmpty()) << action->text().toStdString();
        shown.push_back(action->iconText().toStdString());
    }
    return shown;
}
}  // namespace

TEST(Menu, FindsItemsByTagInSubmenus) {
    NSMenu bar;
    auto controls = std::make_unique<NSMenu>("Controls");
    // Eighteen items tagged 200 to 217 sit one level below the bar; only the holder, tagged 199,
    // belongs to the bar itself.
    for (long tag = 200; tag <= 217; ++tag) controls->addItemWithTitle("c", nullptr)->setTag(tag);
    NSMenuItem* holder = bar.addItemWithTitle("Controls", nullptr);
    holder->setTag(199);
    holder->setSubmenu(std::move(controls));
    EXPECT_EQ(bar.findItemWithTag(199), holder);
    ASSERT_NE(bar.findItemWithTag(217), nullptr);
    EXPECT_EQ(bar.findItemWithTag(217)->menu(), holder->submenu());
    EXPECT_EQ(bar.itemWithTag(217), nullptr);  // own items only
    EXPECT_EQ(bar.findItemWithTag(218), nullptr);
    // setSubmenu links the submenu back to the menu that holds its item.
    EXPECT_EQ(holder->submenu()->supermenu(), &bar);
}

TEST(Menu, KeyEquivalentValidatesBeforeFiring) {
    NSMenu menu;
    int fired = 0;
    bool allowed = false;
    NSMenuItem* item = menu.addItemWithTitle(
        "Next", [&] { ++fired; }, "n");
    item->setKeyEquivalentModifierMask(NSCommandKeyMask);
    item->validate = [&](NSMenuItem&) { return allowed; };

    EXPECT_TRUE(menu.performKeyEquivalent(keyDown("n", NSCommandKeyMask)));  // consumed, disabled
    EXPECT_EQ(fired, 0);
    allowed = true;
    // Upper-case "N" with Command still fires the "n" item.
    EXPECT_TRUE(menu.performKeyEquivalent(keyDown("N", NSCommandKeyMask)));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(menu.performKeyEquivalent(keyDown("n", 0)));  // a plain "n" is the view's
    // The mask must match exactly: an extra Shift finds no item.
    EXPECT_FALSE(menu.performKeyEquivalent(keyDown("n", NSCommandKeyMask | NSShiftKeyMask)));
    EXPECT_EQ(fired, 1);
}

TEST(Menu, UpdateRunsValidationInSubmenus) {
    NSMenu bar;
    auto sub = std::make_unique<NSMenu>();
    NSMenuItem* inner = sub->addItemWithTitle("Inner", [] {});
    inner->validate = [](NSMenuItem& item) {
        item.setState(NSOnState);
        return false;
    };
    bar.addItemWithTitle("Sub", nullptr)->setSubmenu(std::move(sub));
    bar.update();
    // update() ran the inner validator, which both set the state and disabled the item, so
    // performAction then refuses to fire.
    EXPECT_FALSE(inner->isEnabled());
    EXPECT_EQ(inner->state(), NSOnState);
    EXPECT_FALSE(inner->performAction());
}

TEST(MenuShortcuts, BindsItemsOfSubmenusAndDropsOldBindings) {
    QWidget owner;
    NSMenu bar;
    auto sub = std::make_unique<NSMenu>("Controls");
    sub->addItemWithTitle("Play", [] {})->setShortcut(QKeySequence(Qt::Key_Space));
    sub->addItemWithTitle("No key", [] {});
    bar.addItemWithTitle("Controls", nullptr)->setSubmenu(std::move(sub));
    MenuShortcuts shortcuts;
    shortcuts.rebind(bar, owner);
    EXPECT_EQ(shortcuts.count(), 1u);
    // Rebinding the same tree replaces the earlier shortcuts instead of adding to them. The item
    // with no shortcut gets none, hence a count of one both times.
    shortcuts.rebind(bar, owner);
    EXPECT_EQ(shortcuts.count(), 1u);
    // Only one QShortcut is left among the owner's children, so the dropped ones were deleted, not
    // just forgotten.
    EXPECT_EQ(owner.findChildren<QShortcut*>().size(), 1);
    QMenuBar* menuBar = makeMenuBar(bar, &owner);
    // The bar's single top-level item becomes a single Qt action.
    EXPECT_EQ(menuBar->actions().size(), 1);
}

TEST(MenuTitles, AnAmpersandIsShownAsWrittenInMenusSubmenusBarsAndPopUps) {
    testApplication();
    NSMenu bar;
    auto menu = std::make_unique<NSMenu>("Genres");
    for (const std::string& title : kTitlesWithAmpersands) menu->addItemWithTitle(title, [] {});
    menu->addItemWithTitle("Drum & Bass", nullptr)->setSubmenu(std::make_unique<NSMenu>());
    bar.addItemWithTitle("Tom & Jerry", nullptr)->setSubmenu(std::move(menu));

    QWidget owner;
    QMenuBar* menuBar = makeMenuBar(bar, &owner);
    EXPECT_EQ(shownTitles(menuBar->actions()), std::vector<std::string>{"Tom & Jerry"});
    std::vector<std::string> expected = kTitlesWithAmpersands;
    expected.push_back("Drum & Bass");
    EXPECT_EQ(shownTitles(menuBar->actions().front()->menu()->actions()), expected);

    PopUpButton popUp;
    for (const std::string& title : kTitlesWithAmpersands) popUp.addItemWithTitle(title);
    popUp.resize(120, 24);
    popUp.show();
    std::vector<std::string> offered;
    // The pop-up's menu runs its own loop: read it there, then close it.
    QTimer::singleShot(0, [&] {
        // The timer fires inside the pop-up's loop started by the click below. If no QMenu is
        // active, offered stays empty and the final check fails.
        if (auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            offered = shownTitles(shown->actions());
            shown->close();
        }
    });
    QTest::mouseClick(&popUp, Qt::LeftButton);
    EXPECT_EQ(offered, kTitlesWithAmpersands);
}

// Each opening of a menu rebuilds it; a submenu is rebuilt only when it opens itself.
TEST(Menu, FillingKeepsOneQtSubmenuAndLeavesItsContentsToItsOwnOpening) {
    testApplication();
    NSMenu controls("Controls");
    controls.addItemWithTitle("Get Info", [] {});
    auto playlists = std::make_unique<NSMenu>("Add to Playlist");
    int playlistFills = 0;
    playlists->needsUpdate = [&](NSMenu& shown) {
        ++playlistFills;
        shown.removeAllItems();
        shown.addItemWithTitle("Dance", [] {});
    };
    controls.addItemWithTitle("Add to Playlist", nullptr)->setSubmenu(std::move(playlists));

    QMenu qmenu;
    // Fifty fillings stand for fifty openings, and each must reuse the one Qt submenu instead of
    // adding another child.
    for (int opening = 0; opening < 50; ++opening) controls.fillQMenu(qmenu);
    const QList<QMenu*> submenus = qmenu.findChildren<QMenu*>();
    ASSERT_EQ(submenus.size(), 1);
    EXPECT_EQ(playlistFills, 0) << "the parent's openings ask nothing of the submenu's delegate";
    // There are two actions, Get Info and the submenu's holder, however many fillings ran.
    EXPECT_EQ(qmenu.actions().size(), 2);

    // Opening the submenu is what calls needsUpdate, which empties the submenu and refills it with
    // one item.
    submenus.front()->popup(QPoint(0, 0));
    EXPECT_EQ(playlistFills, 1);
    EXPECT_EQ(shownTitles(submenus.front()->actions()), std::vector<std::string>{"Dance"});
    submenus.front()->close();
}
