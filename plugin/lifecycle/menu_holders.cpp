/*
 * Wraps a viewer menu item, a toolbar button and a menu reference in holders that make every call
 * through the host's view table, so each handle is given back when its holder goes. The
 * destructors and Release run their host calls inside guarded, so a host error during teardown
 * stops there instead of leaving a destructor. The handle is cleared before that call, so a second
 * release finds null. Create and Acquire call the host directly, so their errors reach the caller.
 */
#include "lifecycle/menu_holders.h"

#include "host/host_services.h"

#include <string>

namespace qbsupport {

using namespace qbapi;

MenuItemHolder::~MenuItemHolder() {
    if (item_ == nullptr)
        return;
    // Cleared before the host calls, so the holder reads as empty even if removal fails partway.
    AVMenuItem item = item_;
    item_ = nullptr;
    guarded([&] {
        Host().view->menuItemRemove(item);
        Host().view->menuItemRelease(item);
    });
}

bool MenuItemHolder::Create(const char* title, const char* name) {
    // A title "Print" with no name gives "MENUITEM:Print"; a null title gives just "MENUITEM:".
    std::string itemName = name ? name : std::string("MENUITEM:") + (title ? title : "");
    item_ = Host().view->menuItemNew(title, itemName.c_str(), nullptr, Process().extension);
    return item_ != nullptr;
}

void MenuItemHolder::Execute() {
    if (item_)
        Host().view->menuItemExecute(item_);
}

bool MenuItemHolder::IsEnabled() const {
    return item_ && Host().view->menuItemIsEnabled(item_);
}

bool MenuItemHolder::IsMarked() const {
    return item_ && Host().view->menuItemIsMarked(item_);
}

ToolButtonHolder::~ToolButtonHolder() {
    // A button that is not owned is only forgotten here, never destroyed.
    if (button_ && owned_) {
        AVToolButton button = button_;
        guarded([&] { Host().view->toolButtonDestroy(button); });
    }
    button_ = nullptr;
}

void ToolButtonHolder::Execute() {
    if (button_)
        Host().view->toolButtonExecute(button_);
}

bool ToolButtonHolder::IsEnabled() const {
    return button_ && Host().view->toolButtonIsEnabled(button_);
}

bool ToolButtonHolder::IsMarked() const {
    return button_ && Host().view->toolButtonIsMarked(button_);
}

void ToolButtonHolder::Remove() {
    if (button_ == nullptr)
        return;
    // Unlike the destructor this is not guarded, so a host error raised here reaches the caller.
    Host().view->toolButtonRemove(button_);
    Host().view->toolBarUpdateButtonStates(Host().view->appGetToolBar());
}

ScopedMenu::~ScopedMenu() {
    Release();
}

void ScopedMenu::Release() {
    if (menu_ == nullptr)
        return;
    AVMenu menu = menu_;
    menu_ = nullptr;
    guarded([&] { Host().view->menuRelease(menu); });
}

bool ScopedMenu::Acquire(AVMenubar bar, const char* name) {
    // Released first, so a holder reused for another menu drops its earlier reference.
    Release();
    menu_ = Host().view->menubarAcquireMenuByName(bar, name);
    return menu_ != nullptr;
}

bool ScopedMenu::Create(const char* title, const char* name) {
    Release();
    std::string menuName = name ? name : std::string("MENU:") + (title ? title : "");
    menu_ = Host().view->menuNew(title, menuName.c_str(), Process().extension);
    return menu_ != nullptr;
}

} // namespace qbsupport
