// The headless viewer's application state: menus, alerts, the modal flag, the toolbar and
// notification registrations. Everything here is used on the UI thread only.
#pragma once

#include "pdfhost/api/acro_view.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct QbWindow;

struct qbapi::AVMenuRec {
    std::string title;
    std::string name;
    qbapi::ExtensionID owner = nullptr;
    std::vector<qbapi::AVMenuItem> items;
    int references = 0;
};

struct qbapi::AVMenuItemRec {
    std::string title;
    std::string name;
    qbapi::ExtensionID owner = nullptr;
    qbapi::AVMenu submenu = nullptr;
    qbapi::AVMenu parent = nullptr; // the menu it is appended to, if any
    qbapi::MenuItemExecuteProc execute = nullptr;
    void* executeData = nullptr;
    qbapi::MenuItemComputeProc enabled = nullptr;
    void* enabledData = nullptr;
    qbapi::MenuItemComputeProc marked = nullptr;
    void* markedData = nullptr;
    int references = 0;
};

struct qbapi::AVMenubarRec {
    std::vector<qbapi::AVMenu> menus;
};

struct qbapi::AVToolButtonRec {
    std::string name;
    qbapi::ExtensionID owner = nullptr;
};

struct qbapi::AVToolBarRec {
    std::vector<qbapi::AVToolButton> buttons;
    int stateUpdates = 0; // how often plug-ins asked for a refresh
};

namespace qbhost {

class ViewerObserver;

struct Alert {
    qbapi::AlertIcon icon;
    std::string message;
};

// The word for an alert's icon in logs and control replies: note, caution, stop or question.
const char* AlertIconName(qbapi::AlertIcon icon);

struct Notification {
    qbapi::ASAtom name;
    qbapi::ExtensionID owner;
    qbapi::NotificationProc proc;
    void* clientData;
};

class ViewerState {
public:
    ViewerState(); // builds the standard menu bar
    ~ViewerState();
    ViewerState(const ViewerState&) = delete;
    ViewerState& operator=(const ViewerState&) = delete;

    qbapi::AVMenubar menubar() { return &menubar_; }
    qbapi::AVToolBar toolbar() { return &toolbar_; }
    qbapi::AVMenu newMenu(const std::string& title, const std::string& name,
                          qbapi::ExtensionID owner);
    qbapi::AVMenuItem newItem(const std::string& title, const std::string& name,
                              qbapi::AVMenu submenu, qbapi::ExtensionID owner);
    // Menus and items reachable from the menu bar, by name; nullptr when none.
    qbapi::AVMenu findMenu(const std::string& name) const;
    qbapi::AVMenuItem findItem(const std::string& name) const;
    // Detaches everything an extension added, or whose procedures live in its module file,
    // before its code is unloaded.
    void forgetExtension(qbapi::ExtensionID owner, const std::string& modulePath);

    std::vector<Alert>& alerts() { return alerts_; }
    bool modal = false;
    QbWindow* mainWindow = nullptr;
    std::vector<Notification>& notifications() { return notifications_; }

    // The menu tree as text: one line per menu or item, indented by depth.
    std::string describeMenus() const;
    // Every menu and item reachable from the menu bar, depth first, with its depth.
    void visitMenus(const std::function<void(qbapi::AVMenu, int)>& menu,
                    const std::function<void(qbapi::AVMenuItem, int)>& item) const;

    // Runs a menu item as a click would: empty, or why it did not run.
    std::string runItem(const std::string& name);

    // The visible window, when there is one; told of every change.
    ViewerObserver* observer = nullptr;
    void changed() const;

private:
    qbapi::AVMenubarRec menubar_;
    qbapi::AVToolBarRec toolbar_;
    std::vector<std::unique_ptr<qbapi::AVMenuRec>> menus_;
    std::vector<std::unique_ptr<qbapi::AVMenuItemRec>> items_;
    std::vector<Alert> alerts_;
    std::vector<Notification> notifications_;
};

// The process's viewer state (created on first use).
ViewerState& Viewer();

// One line to the host's log (stderr).
void HostLog(const std::string& line);

} // namespace qbhost
