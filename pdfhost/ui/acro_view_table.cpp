// The "AcroView" table: alerts, modal state, menus, toolbar and notifications.
#include "core/atoms.h"
#include "core/error_text.h"
#include "core/tables.h"
#include "core/translate.h"
#include "support/paths.h"
#include "ui/viewer_documents.h"
#include "ui/viewer_observer.h"
#include "ui/viewer_state.h"

#include <algorithm>

namespace qbhost {
namespace {

using namespace qbapi;

// Every alert is stored and logged, even headless. With no observer the answer is 1, as if the
// first button were chosen. Null or empty button labels are dropped before the observer sees the
// list, so with button2 empty a label passed as button3 becomes the second button and is answered
// as 2. A null message is stored and logged as empty text.
ASInt32 alert(AlertIcon icon, const char* message, const char* button1, const char* button2,
              const char* button3, ASBool) {
    std::string text = message ? message : "";
    Viewer().alerts().push_back(Alert{icon, text});
    HostLog(std::string("alert (") + AlertIconName(icon) + "): " + text);
    if (Viewer().observer == nullptr)
        return 1;
    std::vector<std::string> buttons;
    for (const char* b : {button1, button2, button3})
        if (b != nullptr && *b != '\0')
            buttons.push_back(b);
    return Viewer().observer->alert(icon, text, buttons);
}

// Turns a null title from a plug-in into empty text, so titles and derived names never hold a
// null.
std::string text(const char* s) {
    return s ? s : "";
}

// Searches the whole tree reachable from the viewer's own bar, not only bar's direct menus; bar is
// only checked for null. Each successful acquire adds a reference that kMenuRelease takes back.
AVMenu acquireMenu(AVMenubar bar, const char* name) {
    if (bar == nullptr || name == nullptr)
        return nullptr;
    AVMenu menu = Viewer().findMenu(name);
    if (menu)
        ++menu->references;
    return menu;
}

// Same rule as acquireMenu, for items: any item in the reachable tree can be found, and a found
// item gains a reference.
AVMenuItem acquireItem(AVMenubar bar, const char* name) {
    if (bar == nullptr || name == nullptr)
        return nullptr;
    AVMenuItem item = Viewer().findItem(name);
    if (item)
        ++item->references;
    return item;
}

// Without a name, the menu is named from its title, e.g. title "Tools" gives "MENU:Tools". The new
// menu hangs under no item and is not on the bar, so findMenu cannot reach it until some reachable
// item takes it as its submenu. The creator holds the first reference.
AVMenu menuNew(const char* title, const char* name, ExtensionID owner) {
    std::string t = text(title);
    AVMenu menu = Viewer().newMenu(t, name ? name : "MENU:" + t, owner);
    menu->references = 1;
    return menu;
}

// Same naming rule as menuNew: title "Print" with no name becomes "MENUITEM:Print". The item sits
// in no menu until addItem places it.
AVMenuItem itemNew(const char* title, const char* name, AVMenu submenu, ExtensionID owner) {
    std::string t = text(title);
    AVMenuItem item = Viewer().newItem(t, name ? name : "MENUITEM:" + t, submenu, owner);
    item->references = 1;
    return item;
}

// Only detaches the item: its record stays owned by the viewer state and can be added again. An
// item with no parent is ignored without notifying the observer.
void removeItem(AVMenuItem item) {
    if (item == nullptr || item->parent == nullptr)
        return;
    auto& siblings = item->parent->items;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), item), siblings.end());
    item->parent = nullptr;
    Viewer().changed();
}

// Detaching first means that adding an item already in some menu moves it there, instead of
// listing it twice.
void addItem(AVMenu menu, AVMenuItem item, ASInt32 position) {
    if (menu == nullptr || item == nullptr)
        Raise(err::kBadParameter);
    removeItem(item);
    auto& items = menu->items;
    // Negative positions insert at the front, and positions past the end append: with 3 items,
    // position -1 gives 0 and position 10 gives 3.
    std::size_t at =
        position < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(position), items.size());
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), item);
    item->parent = menu;
    Viewer().changed();
}

// Without a compute procedure, an item counts as enabled exactly when it has an execute procedure,
// the same rule ViewerState::runItem uses.
ASBool isEnabled(AVMenuItem item) {
    if (item == nullptr)
        return false;
    return item->enabled ? item->enabled(item->enabledData) : item->execute != nullptr;
}

// A disabled item, or one without an execute procedure, does nothing and raises nothing.
void execute(AVMenuItem item) {
    if (item && item->execute && isEnabled(item))
        item->execute(item->executeData);
}

// A registration equal in name, procedure and client data to an existing one is ignored, even when
// the owner differs, so each such triple appears once.
void registerNotification(ASAtom name, ExtensionID owner, NotificationProc proc, void* data) {
    if (proc == nullptr)
        Raise(err::kBadParameter);
    auto& list = Viewer().notifications();
    for (const Notification& n : list)
        if (n.name == name && n.proc == proc && n.clientData == data)
            return;
    list.push_back(Notification{name, owner, proc, data});
}

// The owner is ignored. Every entry matching name, procedure and data goes, and finding none is
// not an error.
void unregisterNotification(ASAtom name, ExtensionID, NotificationProc proc, void* data) {
    auto& list = Viewer().notifications();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Notification& n) {
                                  return n.name == name && n.proc == proc && n.clientData == data;
                              }),
               list.end());
}

// PathText raises for a null path or a foreign file system before any file is touched. Errors from
// the open itself propagate through the Guarded wrapper.
AVDoc docOpenFromFile(ASPathName path, ASFileSys fileSys, const char* tempTitle) {
    return ViewerDocs().open(PathText(fileSys, path), tempTitle);
}

// Validation step shared by the document entries: an unknown or already closed document raises
// kBadParameter and is never dereferenced.
AVDoc openDoc(AVDoc doc) {
    if (!ViewerDocs().isOpen(doc))
        Raise(err::kBadParameter);
    return doc;
}

// Answers false, without raising, for a document that is not open.
ASBool docClose(AVDoc doc, ASBool) {
    // Headless there is nobody to ask: every close is a close without saving.
    return ViewerDocs().close(doc);
}

PDDoc docGetPDDoc(AVDoc doc) {
    return openDoc(doc)->pdDoc;
}

// A document opened with an empty path yields null. Otherwise the caller gets a newly allocated
// path record holding a copy of the text.
ASPathName docAcquireFilePath(AVDoc doc) {
    const std::string& path = openDoc(doc)->path;
    return path.empty() ? nullptr : Translate([&] { return new ASPathNameRec{path}; });
}

// Validation comes first, so recordPrint only ever sees an open document.
void docPrintInteractive(AVDoc doc) {
    ViewerDocs().recordPrint(openDoc(doc));
}

// The order is a snapshot taken before the first call. A document closed by an earlier call is
// skipped by the isOpen check rather than handed out after its record was freed. A false return
// ends the walk.
void appEnumDocs(AVDocEnumProc proc, void* clientData) {
    if (proc == nullptr)
        Raise(err::kBadParameter);
    // The procedure may close the document it is given.
    for (AVDoc doc : ViewerDocs().inOrder())
        if (ViewerDocs().isOpen(doc) && !proc(doc, clientData))
            return;
}

// Named so that each entry can go through Guarded, like the lambdas of the other tables.
constexpr auto kAlertNote =
    +[](const char* message) { alert(AlertIcon::Note, message, "OK", nullptr, nullptr, false); };
constexpr auto kAppIsModal = +[]() -> ASBool { return Viewer().modal; };
constexpr auto kAppGetMenubar = +[] { return Viewer().menubar(); };
// Counts never drop below zero, and reaching zero frees nothing: the record stays owned by the
// viewer state.
constexpr auto kMenuRelease = +[](AVMenu menu) {
    if (menu && menu->references > 0)
        --menu->references;
};
// A null menu counts as having no items.
constexpr auto kMenuGetNumItems =
    +[](AVMenu menu) { return menu ? static_cast<ASInt32>(menu->items.size()) : 0; };
constexpr auto kMenuItemRelease = +[](AVMenuItem item) {
    if (item && item->references > 0)
        --item->references;
};
// The data is replaced together with the procedure. Passing a null procedure leaves the item
// disabled unless a compute-enabled procedure says otherwise.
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
// An item without a marked procedure is never marked.
constexpr auto kIsMarked = +[](AVMenuItem item) -> ASBool {
    return item && item->marked && item->marked(item->markedData);
};
constexpr auto kAppGetActiveDoc = +[] { return ViewerDocs().active(); };
constexpr auto kAppGetNumDocs = +[] { return static_cast<ASInt32>(ViewerDocs().inOrder().size()); };
constexpr auto kAppGetToolBar = +[] { return Viewer().toolbar(); };
// Compares the atom's text with the button names. An atom without text, or a null bar, yields
// null.
constexpr auto kGetButtonByName = +[](AVToolBar bar, ASAtom name) -> AVToolButton {
    const char* wanted = AtomGetString(name);
    if (bar == nullptr || wanted == nullptr)
        return nullptr;
    for (AVToolButton button : bar->buttons)
        if (button->name == wanted)
            return button;
    return nullptr;
};
// Only counts the request; no button state is recomputed.
constexpr auto kUpdateButtonStates = +[](AVToolBar bar) {
    if (bar)
        ++bar->stateUpdates;
};
// Detaches the button from the toolbar without freeing it. A button not on the toolbar is left as
// it is.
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
        // Erased before it is freed, so the toolbar never holds a pointer to a deleted button.
        delete button;
    }
};
// Buttons carry no action here: executing does nothing, any non-null button reads as enabled, and
// none reads as marked.
constexpr auto kButtonExecute = +[](AVToolButton) {};
constexpr auto kButtonIsEnabled = +[](AVToolButton button) -> ASBool { return button != nullptr; };
constexpr auto kButtonIsMarked = +[](AVToolButton) -> ASBool { return false; };

AcroViewTable acroViewTable() {
    // Value-initialising t leaves every slot not assigned below as a null pointer.
    AcroViewTable t{};
    t.alert = Guarded<&alert>::call;
    t.alertNote = Guarded<kAlertNote>::call;
    t.appIsModal = Guarded<kAppIsModal>::call;
    t.appGetMenubar = Guarded<kAppGetMenubar>::call;
    t.menubarAcquireMenuByName = Guarded<&acquireMenu>::call;
    t.menubarAcquireMenuItemByName = Guarded<&acquireItem>::call;
    t.menuNew = Guarded<&menuNew>::call;
    t.menuRelease = Guarded<kMenuRelease>::call;
    t.menuGetNumItems = Guarded<kMenuGetNumItems>::call;
    t.menuAddMenuItem = Guarded<&addItem>::call;
    t.menuItemNew = Guarded<&itemNew>::call;
    t.menuItemRelease = Guarded<kMenuItemRelease>::call;
    t.menuItemRemove = Guarded<&removeItem>::call;
    t.menuItemSetExecuteProc = Guarded<kSetExecuteProc>::call;
    t.menuItemSetComputeEnabledProc = Guarded<kSetEnabledProc>::call;
    t.menuItemSetComputeMarkedProc = Guarded<kSetMarkedProc>::call;
    t.menuItemExecute = Guarded<&execute>::call;
    t.menuItemIsEnabled = Guarded<&isEnabled>::call;
    t.menuItemIsMarked = Guarded<kIsMarked>::call;
    t.appGetToolBar = Guarded<kAppGetToolBar>::call;
    t.toolBarGetButtonByName = Guarded<kGetButtonByName>::call;
    t.toolBarUpdateButtonStates = Guarded<kUpdateButtonStates>::call;
    t.toolButtonRemove = Guarded<kButtonRemove>::call;
    t.toolButtonDestroy = Guarded<kButtonDestroy>::call;
    t.toolButtonExecute = Guarded<kButtonExecute>::call;
    t.toolButtonIsEnabled = Guarded<kButtonIsEnabled>::call;
    t.toolButtonIsMarked = Guarded<kButtonIsMarked>::call;
    t.docOpenFromFile = Guarded<&docOpenFromFile>::call;
    t.docClose = Guarded<&docClose>::call;
    t.docGetPDDoc = Guarded<&docGetPDDoc>::call;
    t.docAcquireFilePath = Guarded<&docAcquireFilePath>::call;
    t.docPrintInteractive = Guarded<&docPrintInteractive>::call;
    t.appGetActiveDoc = Guarded<kAppGetActiveDoc>::call;
    t.appGetNumDocs = Guarded<kAppGetNumDocs>::call;
    t.appEnumDocs = Guarded<&appEnumDocs>::call;
    t.registerNotification = Guarded<&registerNotification>::call;
    t.unregisterNotification = Guarded<&unregisterNotification>::call;
    return t;
}

} // namespace

// The table is built on the first call and lives for the whole process, so the pointer given to
// RegisterTable stays valid after this returns.
void RegisterAcroViewTable() {
    static const AcroViewTable table = acroViewTable();
    RegisterTable(AcroViewTable::kName, AcroViewTable::kVersion, &table);
}

} // namespace qbhost
