// "AcroView": the viewer: alerts, modal state, menus, toolbar, notifications.
#pragma once

#include "pdfhost/api/errors.h"
#include "pdfhost/api/types.h"

namespace qbapi {

enum class AlertIcon : ASInt32 { Note = 0, Caution = 1, Stop = 2, Question = 3 };

// Append position meaning "at the end".
constexpr ASInt32 kMenuAppendAtEnd = 9999;

// Name of the viewer's About-extensions submenu.
constexpr const char* kAboutExtensionsMenu = "AboutExtensions";

using MenuItemExecuteProc = void (*)(void* clientData);
using MenuItemComputeProc = ASBool (*)(void* clientData);
// Called for each open viewer document until it answers false.
using AVDocEnumProc = ASBool (*)(AVDoc doc, void* clientData);
// The notification sent when the viewer has opened a document; error is 0 on success.
constexpr const char* kDocDidOpenNotification = "AVDocDidOpen";
using AVDocDidOpenProc = void (*)(AVDoc doc, ErrorCode error, void* clientData);

// Notification procedures take the notification's own arguments and the client data; the
// host calls them through this type with the arguments the notification documents.
using NotificationProc = void (*)();

struct AcroViewTable {
    static constexpr const char* kName = "AcroView";
    static constexpr ASUns32 kVersion = 0x50000;

    // Shows (records and logs) an alert; returns the button chosen (1 headless).
    ASInt32 (*alert)(AlertIcon icon, const char* message, const char* button1, const char* button2,
                     const char* button3, ASBool beep);
    void (*alertNote)(const char* message);

    ASBool (*appIsModal)();

    AVMenubar (*appGetMenubar)();
    // Acquired menus and items are released by the caller; lookups answer nullptr.
    AVMenu (*menubarAcquireMenuByName)(AVMenubar bar, const char* name);
    AVMenuItem (*menubarAcquireMenuItemByName)(AVMenubar bar, const char* name);
    AVMenu (*menuNew)(const char* title, const char* name, ExtensionID owner);
    void (*menuRelease)(AVMenu menu);
    ASInt32 (*menuGetNumItems)(AVMenu menu);
    void (*menuAddMenuItem)(AVMenu menu, AVMenuItem item, ASInt32 position);
    // submenu may be nullptr; the item holds its own reference to it.
    AVMenuItem (*menuItemNew)(const char* title, const char* name, AVMenu submenu,
                              ExtensionID owner);
    void (*menuItemRelease)(AVMenuItem item);
    void (*menuItemRemove)(AVMenuItem item);
    void (*menuItemSetExecuteProc)(AVMenuItem item, MenuItemExecuteProc proc, void* clientData);
    void (*menuItemSetComputeEnabledProc)(AVMenuItem item, MenuItemComputeProc proc,
                                          void* clientData);
    void (*menuItemSetComputeMarkedProc)(AVMenuItem item, MenuItemComputeProc proc,
                                         void* clientData);
    void (*menuItemExecute)(AVMenuItem item);
    ASBool (*menuItemIsEnabled)(AVMenuItem item);
    ASBool (*menuItemIsMarked)(AVMenuItem item);

    AVToolBar (*appGetToolBar)();
    AVToolButton (*toolBarGetButtonByName)(AVToolBar bar, ASAtom name);
    void (*toolBarUpdateButtonStates)(AVToolBar bar);
    void (*toolButtonRemove)(AVToolButton button);
    void (*toolButtonDestroy)(AVToolButton button);
    void (*toolButtonExecute)(AVToolButton button);
    ASBool (*toolButtonIsEnabled)(AVToolButton button);
    ASBool (*toolButtonIsMarked)(AVToolButton button);

    // Viewer documents. docOpenFromFile shows a PDF as it is and converts what the viewer can
    // import (TIFF, JPEG, PNG, SVG, XPS, EPUB, CBZ) into a new PDF document; it raises the
    // open's error (kCannotConvert for a file it cannot read). The opened document becomes the
    // active one and kDocDidOpenNotification is sent for it. tempTitle may be nullptr.
    AVDoc (*docOpenFromFile)(ASPathName path, ASFileSys fileSys, const char* tempTitle);
    // Closes without asking to save; false when doc is not open in the viewer.
    ASBool (*docClose)(AVDoc doc, ASBool noSave);
    PDDoc (*docGetPDDoc)(AVDoc doc);
    // The file the document was opened from, as a new path the caller releases; nullptr for
    // none.
    ASPathName (*docAcquireFilePath)(AVDoc doc);
    // The viewer's interactive document operation (its print dialog).
    void (*docPrintInteractive)(AVDoc doc);
    AVDoc (*appGetActiveDoc)();
    ASInt32 (*appGetNumDocs)();
    // Enumerates the open documents, the active one first.
    void (*appEnumDocs)(AVDocEnumProc proc, void* clientData);

    // Notifications by name atom; registering the same (proc, data) twice is a no-op.
    void (*registerNotification)(ASAtom notification, ExtensionID owner, NotificationProc proc,
                                 void* clientData);
    void (*unregisterNotification)(ASAtom notification, ExtensionID owner, NotificationProc proc,
                                   void* clientData);
};

} // namespace qbapi
