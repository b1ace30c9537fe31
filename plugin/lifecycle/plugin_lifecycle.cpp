// After PlugInMain: the setup procedure imports the host's tables, the handshake registers the
// extension name and creates the plug-in object, and the host then initialises and at the end
// unloads it, and with it the image library that imports keep loaded.
#include "lifecycle/plugin_lifecycle.h"
#include "host/host_services.h"
#include "imaging/image_library.h"
#include "lifecycle/plugin_object.h"

#include <memory>
#include <new>

namespace qbsupport {

using namespace qbapi;

namespace {

std::unique_ptr<SupportPlugIn> gPlugIn;

} // namespace

ASBool InitCallback() {
    try {
        return gPlugIn && gPlugIn->Initialise();
    } catch (...) {
        return false;
    }
}

ASBool UnloadCallback() {
    gPlugIn.reset();
    UnloadImageLibrary();
    return true;
}

ASBool HandshakeCallback(ASUns32 handshakeVersion, HandshakeData* data) {
    // The version is checked first, so a refused handshake leaves no object behind.
    if (handshakeVersion != kHandshakeVersion || data == nullptr)
        return false;
    // The host calls this through a plain function pointer: its errors end here as a refusal.
    ASAtom name = kNullAtom;
    if (guarded([&] { name = Host().core->atomFromString(kExtensionName); }) != kErrNone)
        return false;
    if (!gPlugIn)
        gPlugIn.reset(new (std::nothrow) SupportPlugIn());
    if (!gPlugIn)
        return false;
    data->extensionName = name;
    data->importReplaceAndRegister = nullptr;
    data->init = &InitCallback;
    data->unload = &UnloadCallback;
    return true;
}

ASBool SetupCallback(ASUns32 handshakeVersion, SetupData* data) {
    if (handshakeVersion != kHandshakeVersion || data == nullptr ||
        data->version != kSetupDataVersion || data->core == nullptr)
        return false;
    Process().extension = data->extensionID;
    if (!ImportHostTables(data->core))
        return false;
    data->handshake = &HandshakeCallback;
    return true;
}

} // namespace qbsupport
