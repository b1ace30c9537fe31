// The plug-in's one export: the host calls it first and receives the setup procedure.
#include "host/host_services.h"
#include "lifecycle/plugin_lifecycle.h"

extern "C" qbapi::ASBool PlugInMain(qbapi::ASUns32 hostHandshakeVersion,
                                    qbapi::ASUns32* handshakeVersion, qbapi::SetupProc* setup,
                                    qbapi::PlatformData* platformData) {
    using namespace qbsupport;
    if (platformData != nullptr) {
        // Kept so that Initialise can create the hidden window under the host's main window.
        Process().mainWindow = platformData->mainWindow;
        Process().instance = platformData->instance;
    }
    // The lower of the two versions is answered: a newer host gets kHandshakeVersion, an older one
    // its own, which SetupCallback then refuses.
    if (handshakeVersion != nullptr)
        *handshakeVersion = hostHandshakeVersion < qbapi::kHandshakeVersion
                                ? hostHandshakeVersion
                                : qbapi::kHandshakeVersion;
    if (setup != nullptr)
        *setup = &SetupCallback;
    // Always true; null out-parameters are simply skipped.
    return true;
}
