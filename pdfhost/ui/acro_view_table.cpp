// The "AcroView" table: alerts, modal state, menus, toolbar and notifications.
#include "core/atoms.h"
#include "core/error_text.h"
#include "core/tables.h"
#include "core/translate.h"
#include "ui/viewer_state.h"

#include <algorithm>

namespace qbhost {
namespace {

using namespace qbapi;

ASInt32 alert(AlertIcon icon, const char* message, const char*, const char*, const char*, ASBool) {
    std::string text = message ? message : "";
    Viewer().alerts().push_back(Alert{icon, text});
    HostLog(std::string("alert (") + AlertIconName(icon) + "): " + text);
    return 1;
}

std::string text(const char* s) {
    return s ? s : "";
}

AVMenu acquireMenu(AVMenubar bar, const char* name) {
    if (bar == nullptr || name == nullptr)
        return nullptr;
    AVMenu menu = Viewer().findMenu(name);
    if (menu)
        ++menu->references;
    return menu;
}

AVMenuItem acquireItem(AVMenubar bar, const char* name) {
    if (bar == nullptr || name == nullptr)
        return nullptr;
    AVMenuItem item = Viewer().findItem(name);
    if (item)
        ++item->references;
    return item;
}

AVMenu menuNew(const char* title, const char* name, ExtensionID owner) {
    std::string t = text(title);
    AVMenu menu = Viewer().newMenu(t, name ? name : "MENU:" + t, owner);
    menu->references = 1;
    return menu;
}

AVMenuItem itemNew(const char* title, const char* name, AVMenu submenu, ExtensionID owner) {
    std::string t = text(title);
    AVMenuItem item = Viewer().newItem(t, name ? name : "MENUITEM:" + t, submenu, owner);
    item->references = 1;
    return item;
}

void removeItem(AVMenuItem item) {
    if (item == nullptr || item->parent == nullptr)
        return;
    auto& siblings = item->parent->items;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    item->parent = nullptr;
}

void addItem(AVMenu menu, AVMenuItem item, ASInt32 position) {
    if (menu == nullptr || item == nullptr)
        Raise(err::kBadParameter);
    removeItem(item);
    auto& items = menu->items;
    std::size_t at =
        position < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(position), items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
    item->parent = menu;
}

ASBool isEnabled(AVMenuItem item) {
    if (item == nullptr)
        return false;
    return item->enabled ? item->enabled(item->enabledData) : item->execute != nullptr;
}

void execute(AVMenuItem item) {
    if (item && item->execute && isEnabled(item))
        item->execute(item->executeData);
}

void registerNotification(ASAtom name, ExtensionID owner, NotificationProc proc, void* data) {
    if (proc == nullptr)
        Raise(err::kBadParameter);
    auto& list = Viewer().notifications();
    for (const Notification& n : list)
        if (n.name == name && n.proc == proc && n.clientData == data)
            return;
    list.push_back(Notification{name, owner, proc, data});
}

void unregisterNotification(ASAtom name, ExtensionID, NotificationProc proc, void* data) {
    auto& list = Viewer().notifications();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Notification& n) {
                                  return n.name == name && n.proc == proc && n.clientData == data;
                              }),
               list.end());
}

// Named so that each entry can go through Guarded, like the lambdas of the other tables.
constexpr auto kAlertNote =
    +[](const char* message) { alert(AlertIcon::Note, message, "OK", nullptr, nullptr, false); };
constexpr auto kAppIsModal = +[]() -> ASBool { return Viewer().modal; };
constexpr auto kAppGetMenubar = +[] { return Viewer().menubar(); };
constexpr auto kMenuRelease = +[](AVMenu menu) {
    if (menu && menu->references > 0)
        --menu->references;
};
constexpr auto kMenuGetNumItems =
    +[](AVMenu menu) { return menu ? static_cast<ASInt32>(menu->items.size()) : 0; };
constexpr auto kMenuItemRelease = +[](AVMenuItem item) {
    if (item && item->references > 0)
        --item->references;
};
constexpr auto kSetExecuteProc = +[](AVMenuItem item, MenuItemExecuteProc proc, void* data) {
    if (item) {
        item->execute = proc;
        item->executeData = data;
    }
};
constexpr auto kSetEnabledProc = +[](AVMenuItem item, MenuItemComputeProc proc, void* data) {
    if (item) {
        item->enabled = proc;
        item->enabledData = data;
    }
};
constexpr auto kSetMarkedProc = +[](AVMenuItem item, MenuItemComputeProc proc, void* data) {
    if (item) {
        item->marked = proc;
        item->markedData = data;
    }
};
constexpr auto kIsMarked = +[](AVMenuItem item) -> ASBool {
    return item && item->marked && item->marked(item->markedData);
};
constexpr auto kAppGetToolBar = +[] { return Viewer().toolbar(); };
constexpr auto kGetButtonByName = +[](AVToolBar bar, ASAtom name) -> AVToolButton {
    const char* wanted = AtomGetString(name);
    if (bar == nullptr || wanted == nullptr)
        return nullptr;
    for (AVToolButton button : bar->buttons)
        if (button->name == wanted)
            return button;
    return nullptr;
};
constexpr auto kUpdateButtonStates = +[](AVToolBar bar) {
    if (bar)
        ++bar->stateUpdates;
};
constexpr auto kButtonRemove = +[](AVToolButton button) {
    auto& buttons = Viewer().toolbar()->buttons;
    buttons.erase(std::remove(buttons.begin(), buttons.end(), button), buttons.end());
};
constexpr auto kButtonDestroy = +[](AVToolButton button) {
    // Only buttons the toolbar holds are the host's to free.
    auto& buttons = Viewer().toolbar()->buttons;
    auto found = std::find(buttons.begin(), buttons.end(), button);
    if (found != buttons.end()) {
        buttons.erase(found);
        delete button;
    }
};
constexpr auto kButtonExecute = +[](AVToolButton) {};
constexpr auto kButtonIsEnabled = +[](AVToolButton button) -> ASBool { return button != nullptr; };
constexpr auto kButtonIsMarked = +[](AVToolButton) -> ASBool { return false; };

const AcroViewTable kTable = {
    &Guarded<&alert>::call,
    &Guarded<kAlertNote>::call,
    &Guarded<kAppIsModal>::call,
    &Guarded<kAppGetMenubar>::call,
    &Guarded<&acquireMenu>::call,
    &Guarded<&acquireItem>::call,
    &Guarded<&menuNew>::call,
    &Guarded<kMenuRelease>::call,
    &Guarded<kMenuGetNumItems>::call,
    &Guarded<&addItem>::call,
    &Guarded<&itemNew>::call,
    &Guarded<kMenuItemRelease>::call,
    &Guarded<&removeItem>::call,
    &Guarded<kSetExecuteProc>::call,
    &Guarded<kSetEnabledProc>::call,
    &Guarded<kSetMarkedProc>::call,
    &Guarded<&execute>::call,
    &Guarded<&isEnabled>::call,
    &Guarded<kIsMarked>::call,
    &Guarded<kAppGetToolBar>::call,
    &Guarded<kGetButtonByName>::call,
    &Guarded<kUpdateButtonStates>::call,
    &Guarded<kButtonRemove>::call,
    &Guarded<kButtonDestroy>::call,
    &Guarded<kButtonExecute>::call,
    &Guarded<kButtonIsEnabled>::call,
    &Guarded<kButtonIsMarked>::call,
    &Guarded<&registerNotification>::call,
    &Guarded<&unregisterNotification>::call,
};

} // namespace

void RegisterAcroViewTable() {
    RegisterTable(kTable.kName, kTable.kVersion, &kTable);
}

} // namespace qbhost
