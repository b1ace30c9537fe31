// Security data of the standard handler and the permissions a password grants.
#pragma once

#include "model/document.h"

namespace qbhost {

// Fills state.security and state.permissions after qpdf opened the file with the empty password.
void ReadSecurity(DocState& state);
// Permissions that password grants for the document (opens the file again for a non-empty one).
qbapi::ASInt32 Authorize(DocState& state, const char* password);

} // namespace qbhost
