#include "platform/AppKit/MenuShortcuts.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>

#include "platform/AppKit/Menu.h"

namespace {

// Linux desktops open an application's menu bar with F10; the menus are reached from the keyboard
// no other way, since Alt alone leaves the keys with the focused view and titles have no mnemonics.
constexpr Qt::Key kMenuBarKey = Qt::Key_F10;

// As a menu bar opens a menu from the keyboard: its first command chosen, so Return runs it.
void openFirstMenu(QMenuBar& bar) {
    const QList<QAction*> titles = bar.actions();
    if (titles.isEmpty()) return;
    bar.setActiveAction(titles.first());
    QMenu* menu = titles.first()->menu();
    if (!menu || !menu->isVisible()) return;
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
            menu->setActiveAction(action);
            return;
        }
}

}  // namespace

MenuShortcuts::~MenuShortcuts() {
    for (QShortcut* s : mShortcuts) delete s;
    delete mMenuBarKey;
}

void MenuShortcuts::rebind(NSMenu& menu, QWidget& owner) {
    for (QShortcut* s : mShortcuts) delete s;
    mShortcuts.clear();
    delete mMenuBarKey;
    mMenuBarKey = nullptr;
    bindMenu(menu, owner);
    bindMenuBarKey(owner);
}

void MenuShortcuts::bindMenuBarKey(QWidget& owner) {
    const QKeySequence key(kMenuBarKey);
    for (const QShortcut* s : mShortcuts)
        if (s->key() == key) return;
    auto* bar = owner.findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar) return;
    // The owner's own: the menus belong to its bar, and another window keeps its keys.
    mMenuBarKey = new QShortcut(key, &owner);
    mMenuBarKey->setContext(Qt::WindowShortcut);
    mMenuBarKey->setAutoRepeat(false);
    QObject::connect(mMenuBarKey, &QShortcut::activated, bar, [bar] { openFirstMenu(*bar); });
}

void MenuShortcuts::bindMenu(NSMenu& menu, QWidget& owner) {
    for (size_t i = 0; i < menu.numberOfItems(); ++i) {
        NSMenuItem* item = menu.itemAtIndex(i);
        if (item->submenu()) bindMenu(*item->submenu(), owner);
        if (item->shortcut().isEmpty()) continue;
        auto* shortcut = new QShortcut(item->shortcut(), &owner);
        shortcut->setContext(Qt::ApplicationShortcut);
        shortcut->setAutoRepeat(false);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [item] { item->performAction(); });
        mShortcuts.push_back(shortcut);
    }
}

namespace {

// Keeps the keys with the window's focused view while no menu of the bar is open. Qt hands the
// keyboard to the bar when a menu is closed with Escape or Alt is pressed alone, and the bar then
// takes every key unseen (Space opens a menu again) until a second Escape, so taps and keys stop
// reaching the view. Menus here hold the keys only while one is open.
class MenuBarKeyKeeper : public QObject {
public:
    explicit MenuBarKeyKeeper(QMenuBar* bar) : QObject(bar), mBar(bar) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            // At once: a key already on its way would otherwise still reach the bar.
            if (now == mBar)
                giveBackTheKeys();
            else if (now && now->window() == mBar->window())
                mViewFocus = now;
        });
    }
    // After a menu closes, checked once its turn is done: moving from one menu to the next closes
    // one and opens the other in the same turn.
    void check() {
        QMetaObject::invokeMethod(
            this, [this] { giveBackTheKeys(); }, Qt::QueuedConnection);
    }

private:
    void giveBackTheKeys() {
        if (!mBar->hasFocus() || QApplication::activePopupWidget()) return;
        // Losing the focus also takes the bar out of its keyboard mode and its highlight.
        if (mViewFocus)
            mViewFocus->setFocus(Qt::OtherFocusReason);
        else
            mBar->clearFocus();
    }

    QMenuBar* mBar;
    QPointer<QWidget> mViewFocus;
};

}  // namespace

QMenuBar* makeMenuBar(NSMenu& mainMenu, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    auto* keeper = new MenuBarKeyKeeper(bar);
    for (size_t i = 0; i < mainMenu.numberOfItems(); ++i) {
        NSMenuItem* item = mainMenu.itemAtIndex(i);
        if (!item->submenu()) continue;
        QMenu* qmenu = bar->addMenu(qtMenuText(item->title()));
        NSMenu* model = item->submenu();
        QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [qmenu, model] { model->fillQMenu(*qmenu); });
        model->fillQMenu(*qmenu);
        QObject::connect(qmenu, &QMenu::aboutToHide, keeper, [keeper] { keeper->check(); });
    }
    return bar;
}
