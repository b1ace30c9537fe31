// The plug-in's answers to the host's three-step start: setup, handshake (PlugInMain is the
// exported first step).
#pragma once

#include "pdfhost/api/plugin_entry.h"

namespace qbsupport {

constexpr const char* kExtensionName = "Brix-QBSupport";

qbapi::ASBool SetupCallback(qbapi::ASUns32 handshakeVersion, qbapi::SetupData* data);
qbapi::ASBool HandshakeCallback(qbapi::ASUns32 handshakeVersion, qbapi::HandshakeData* data);
// Initialises the plug-in object; false when there is none or it fails.
qbapi::ASBool InitCallback();
// Destroys the plug-in object if there is one; always true.
qbapi::ASBool UnloadCallback();

} // namespace qbsupport
