// How a plug-in introduces itself: PlugInMain, the setup procedure and the handshake.
#pragma once

#include "pdfhost/api/core.h"

// The platform's window type (an HWND is a QbWindow*).
struct QbWindow;

namespace qbapi {

constexpr ASUns32 kHandshakeVersion = 0x20000;
constexpr ASUns32 kSetupDataVersion = 0x20000;

// What the host hands to PlugInMain besides the versions.
struct PlatformData {
    // The host's main window (a platform HWND).
    ::QbWindow* mainWindow;
    // The plug-in's module handle: an address inside the plug-in, so that the platform's
    // ModulePathOf(instance) names the plug-in's file.
    void* instance;
};

using InitProc = ASBool (*)();
using UnloadProc = ASBool (*)();
using ExportTablesProc = ASBool (*)();
using ImportReplaceAndRegisterProc = ASBool (*)();

// Filled in by the plug-in's handshake callback. The host presets exportTables (none) and
// leaves the rest empty.
struct HandshakeData {
    ASUns32 size;
    ASAtom extensionName;
    ExportTablesProc exportTables;
    ImportReplaceAndRegisterProc importReplaceAndRegister;
    InitProc init;
    UnloadProc unload;
};

using HandshakeProc = ASBool (*)(ASUns32 handshakeVersion, HandshakeData* data);

// Given to the setup procedure; the plug-in stores its handshake callback in handshake.
struct SetupData {
    ASUns32 version;
    ExtensionID extensionID;
    const CoreTable* core;
    HandshakeProc handshake;
};

using SetupProc = ASBool (*)(ASUns32 handshakeVersion, SetupData* data);

// The one export of a plug-in, looked up by this name.
using PlugInMainProc = ASBool (*)(ASUns32 hostHandshakeVersion, ASUns32* handshakeVersion,
                                  SetupProc* setup, PlatformData* platformData);
constexpr const char* kPlugInMainName = "PlugInMain";

} // namespace qbapi

// Declared for plug-ins that define it; the host looks it up with dlsym.
extern "C" qbapi::ASBool PlugInMain(qbapi::ASUns32 hostHandshakeVersion,
                                    qbapi::ASUns32* handshakeVersion, qbapi::SetupProc* setup,
                                    qbapi::PlatformData* platformData);
