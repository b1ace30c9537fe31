// A small plug-in for the host's loader tests. QBTEST_VARIANT picks how it behaves:
// 0 well-behaved, 1 asks for a table the host lacks, 2 refuses the handshake,
// 3 fails its initialisation after adding a menu item.
#include "pdfhost/api/plugin_api.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace qbapi;

namespace {

const CoreTable* gCore = nullptr;
ExtensionID gExtension = nullptr;
const AcroViewTable* gView = nullptr;
bool gObject = false; // stands for the plug-in object

void showAbout(void*) {
    gView->alertNote("About Test Plug-in");
}

// Enabled while the file QBTEST_ENABLED_FILE names exists: a test changes the answer without
// changing the viewer's model.
ASBool whileFileExists(void*) {
    const char* path = std::getenv("QBTEST_ENABLED_FILE");
    return path != nullptr && *path != '\0' && ::access(path, F_OK) == 0;
}

void showIfFile(void*) {
    gView->alertNote("If-file item ran");
}

ASBool throwsWhenAsked(void*) {
    throw std::runtime_error("enabled test");
}

// Host errors must reach a guarded block inside the plug-in as HostError with their code.
bool hostErrorsArrive() {
    const PDModelTable* model = getTable<PDModelTable>(*gCore);
    const AcroSupportTable* support = getTable<AcroSupportTable>(*gCore);
    ASPathName path = support->pathFromPlatformPath(nullptr, "/nonexistent/folder/x.pdf");
    ErrorCode code = guarded([&] { model->docOpen(path, nullptr, nullptr, true); });
    support->pathRelease(nullptr, path);
    return code == err::kFileNotFound && gCore->currentErrorCode() == err::kFileNotFound;
}

ASBool init() {
    if (!hostErrorsArrive())
        return false;
    AVMenubar bar = gView->appGetMenubar();
    AVMenu about = gView->menubarAcquireMenuByName(bar, kAboutExtensionsMenu);
    if (about == nullptr)
        return false;
    AVMenuItem item = gView->menuItemNew("Test Plug-in...", "TEST:About", nullptr, gExtension);
    gView->menuItemSetExecuteProc(item, &showAbout, nullptr);
    gView->menuAddMenuItem(about, item, kMenuAppendAtEnd);
    // An item whose enabled test breaks the C contract by throwing: the host must not fall over.
    AVMenuItem throws = gView->menuItemNew("Throws", "TEST:Throws", nullptr, gExtension);
    gView->menuItemSetComputeEnabledProc(throws, &throwsWhenAsked, nullptr);
    gView->menuAddMenuItem(about, throws, kMenuAppendAtEnd);
    AVMenuItem ifFile = gView->menuItemNew("If File", "TEST:IfFile", nullptr, gExtension);
    gView->menuItemSetExecuteProc(ifFile, &showIfFile, nullptr);
    gView->menuItemSetComputeEnabledProc(ifFile, &whileFileExists, nullptr);
    gView->menuAddMenuItem(about, ifFile, kMenuAppendAtEnd);
    gView->menuRelease(about);
    return QBTEST_VARIANT != 3;
}

ASBool unload() {
    // Without a handshake there is nothing to free.
    if (gObject)
        gView->alertNote("Test Plug-in unloaded");
    gObject = false;
    return true;
}

ASBool handshake(ASUns32 version, HandshakeData* data) {
    gObject = true;
    if (version != kHandshakeVersion || QBTEST_VARIANT == 2) {
        data->unload = &unload;
        return false;
    }
    data->extensionName = gCore->atomFromString("Test-Plugin");
    data->importReplaceAndRegister = nullptr;
    data->init = &init;
    data->unload = &unload;
    return true;
}

ASBool setup(ASUns32 version, SetupData* data) {
    if (version != kHandshakeVersion || data->version != kSetupDataVersion)
        return false;
    gCore = data->core;
    gExtension = data->extensionID;
    for (const TableName& t : kNamedTables)
        if (gCore->getTable(gCore->atomFromString(t.name), t.version) == nullptr)
            return false;
    if (QBTEST_VARIANT == 1 && !gCore->getTable(gCore->atomFromString("NoSuchTable"), 0x10000))
        return false;
    gView = getTable<AcroViewTable>(*gCore);
    data->handshake = &handshake;
    return true;
}

} // namespace

extern "C" __attribute__((visibility("default"))) ASBool
PlugInMain(ASUns32 hostVersion, ASUns32* version, SetupProc* setupProc, PlatformData*) {
    *version = hostVersion < kHandshakeVersion ? hostVersion : kHandshakeVersion;
    *setupProc = &setup;
    return true;
}
