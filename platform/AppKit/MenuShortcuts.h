// Binds menu items' shortcuts application-wide, so they work in every window and win over the
// focused view, also without Ctrl; and shows the menu model in a menu bar outside the content.
#pragma once

#include <cstddef>
#include <vector>

class NSMenu;
class QMenuBar;
class QShortcut;
class QWidget;

class MenuShortcuts {
public:
    MenuShortcuts() = default;
    ~MenuShortcuts();
    MenuShortcuts(const MenuShortcuts&) = delete;
    MenuShortcuts& operator=(const MenuShortcuts&) = delete;

    // Drops the old bindings and binds every item of the menu and its submenus that has a shortcut.
    // Each firing validates the item first. F10 in the owner opens the first menu of its menu bar,
    // unless an item has F10 as its own key.
    void rebind(NSMenu& menu, QWidget& owner);
    size_t count() const { return mShortcuts.size(); }

private:
    void bindMenu(NSMenu& menu, QWidget& owner);
    void bindMenuBarKey(QWidget& owner);
    std::vector<QShortcut*> mShortcuts;
    QShortcut* mMenuBarKey{nullptr};
};

// A menu bar with one menu per top-level item that has a submenu.
QMenuBar* makeMenuBar(NSMenu& mainMenu, QWidget* parent);
