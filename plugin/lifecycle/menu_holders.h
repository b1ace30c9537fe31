// Holders of viewer objects that the plug-in object keeps: a menu item, a toolbar button, and a
// menu reference for the length of one scope.
#pragma once

#include "pdfhost/api/plugin_api.h"

namespace qbsupport {

// A menu item of ours; removed from its menu and released when the holder goes.
class MenuItemHolder {
public:
    MenuItemHolder() = default;
    virtual ~MenuItemHolder();
    MenuItemHolder(const MenuItemHolder&) = delete;
    MenuItemHolder& operator=(const MenuItemHolder&) = delete;

    // Creates the item; without a name it is called "MENUITEM:" and the title. Raises the
    // host's error.
    bool Create(const char* title, const char* name);
    qbapi::AVMenuItem get() const { return item_; }
    void Execute();
    bool IsEnabled() const;
    bool IsMarked() const;

private:
    qbapi::AVMenuItem item_ = nullptr;
};

// A toolbar button; an owned one is destroyed when the holder goes.
class ToolButtonHolder {
public:
    ToolButtonHolder() = default;
    virtual ~ToolButtonHolder();
    ToolButtonHolder(const ToolButtonHolder&) = delete;
    ToolButtonHolder& operator=(const ToolButtonHolder&) = delete;

    qbapi::AVToolButton get() const { return button_; }
    void Execute();
    bool IsEnabled() const;
    bool IsMarked() const;
    // Takes the button off the toolbar and has the toolbar refresh its button states.
    void Remove();

private:
    qbapi::AVToolButton button_ = nullptr;
    bool owned_ = false;
};

// A menu acquired by name or created, released at the end of the scope.
class ScopedMenu {
public:
    ScopedMenu() = default;
    ~ScopedMenu();
    ScopedMenu(const ScopedMenu&) = delete;
    ScopedMenu& operator=(const ScopedMenu&) = delete;

    bool Acquire(qbapi::AVMenubar bar, const char* name);
    // Without a name the menu is called "MENU:" and the title. Raises the host's error.
    bool Create(const char* title, const char* name);
    qbapi::AVMenu get() const { return menu_; }

private:
    void Release();
    qbapi::AVMenu menu_ = nullptr;
};

} // namespace qbsupport
