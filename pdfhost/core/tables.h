// The host's function tables by name and version, and the core table that hands them out.
#pragma once

#include "pdfhost/api/core.h"

#include <string>

namespace qbhost {

// Offers table under name at version: requests at or below it are answered.
void RegisterTable(const std::string& name, qbapi::ASUns32 version, const void* table);
// Withdraws a table (a host that lacks it); tests use it.
void UnregisterTable(const std::string& name);
const void* LookupTable(const std::string& name, qbapi::ASUns32 version);

// The core table, and registration of every named table the host implements.
const qbapi::CoreTable& CoreTableInstance();
void RegisterHostTables();

} // namespace qbhost
