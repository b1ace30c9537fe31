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

const qbapi::CoreTable& CoreTableInstance();

// Registration of every named table the host implements (loader/host_tables.cpp, which links
// every part of the engine).
void RegisterHostTables();

// Each part's own tables, registered by RegisterHostTables in this order (page drawing extends
// the PDModel table).
void RegisterAcroSupportTable(); // support/
void RegisterCosTable();         // cos/
void RegisterPDModelTable();     // model/
void RegisterPageDrawing();      // render/
void RegisterAcroViewTable();    // ui/
void RegisterPDFEditTables();    // edit/
void RegisterPDSysFontTable();   // fonts/

} // namespace qbhost
