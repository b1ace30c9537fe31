// The remaining named tables. Their operations join as the host gains page content editing,
// fonts and rendering; until then a plug-in can import them but finds no operations.
#pragma once

#include "pdfhost/api/types.h"

namespace qbapi {

#define QBAPI_PLACEHOLDER_TABLE(Type, name, version)                                               \
    struct Type {                                                                                  \
        static constexpr const char* kName = name;                                                 \
        static constexpr ASUns32 kVersion = version;                                               \
        ASUns32 size;                                                                              \
    }

QBAPI_PLACEHOLDER_TABLE(PDSReadTable, "PDSRead", 0x50000);
QBAPI_PLACEHOLDER_TABLE(PDSWriteTable, "PDSWrite", 0x50000);
QBAPI_PLACEHOLDER_TABLE(WinTable, "Win", 0x50000);
QBAPI_PLACEHOLDER_TABLE(ASExtraTable, "ASExtra", 0x50000);
QBAPI_PLACEHOLDER_TABLE(AcroViewSweetPeaTable, "AcroViewSweetPea", 0x50000);
QBAPI_PLACEHOLDER_TABLE(PDMetadataTable, "PDMetadata", 0x50000);

#undef QBAPI_PLACEHOLDER_TABLE

} // namespace qbapi
