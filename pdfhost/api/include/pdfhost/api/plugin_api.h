// Everything a plug-in needs from the host: include this one header.
#pragma once

#include "pdfhost/api/acro_support.h"
#include "pdfhost/api/acro_view.h"
#include "pdfhost/api/core.h"
#include "pdfhost/api/cos.h"
#include "pdfhost/api/errors.h"
#include "pdfhost/api/other_tables.h"
#include "pdfhost/api/pd_model.h"
#include "pdfhost/api/pdf_edit.h"
#include "pdfhost/api/pd_sys_font.h"
#include "pdfhost/api/plugin_entry.h"
#include "pdfhost/api/types.h"

namespace qbapi {

// The fourteen named tables in the order a plug-in imports them.
struct TableName {
    // The name a plug-in asks the host for, taken from the table's own kName. Two tables share
    // "PDModel", and only the version tells them apart.
    const char* name;
    // The requested version, with the major number in the high 16 bits: 0x50000 is version 5 and
    // 0x60000 is version 6.
    ASUns32 version;
};
// Each entry reads kName and kVersion from its table type, so the list stays in step with the
// table headers. The last six entries are the placeholder tables, which have no operations yet.
constexpr TableName kNamedTables[] = {
    {AcroSupportTable::kName, AcroSupportTable::kVersion},
    {CosTable::kName, CosTable::kVersion},
    {PDModelTable::kName, PDModelTable::kVersion},
    {PDFEditWriteTable::kName, PDFEditWriteTable::kVersion},
    {PDFEditReadTable::kName, PDFEditReadTable::kVersion},
    {PDSysFontTable::kName, PDSysFontTable::kVersion},
    {PagePDEContentTable::kName, PagePDEContentTable::kVersion},
    {AcroViewTable::kName, AcroViewTable::kVersion},
    {PDSWriteTable::kName, PDSWriteTable::kVersion},
    {PDSReadTable::kName, PDSReadTable::kVersion},
    {WinTable::kName, WinTable::kVersion},
    {ASExtraTable::kName, ASExtraTable::kVersion},
    {AcroViewSweetPeaTable::kName, AcroViewSweetPeaTable::kVersion},
    {PDMetadataTable::kName, PDMetadataTable::kVersion},
};

} // namespace qbapi
