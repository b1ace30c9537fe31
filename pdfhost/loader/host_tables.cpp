// Offers every named table the host implements: the one place that knows every part of the
// engine, above them all.
#include "core/tables.h"
#include "pdfhost/api/plugin_api.h"

namespace qbhost {
namespace {

// Tables whose operations arrive with later parts of the host: offered, so that plug-ins
// that import them load, but empty.
template <class T> void registerPlaceholder() {
    static const T table{sizeof(T)};
    RegisterTable(T::kName, T::kVersion, &table);
}

} // namespace

void RegisterHostTables() {
    RegisterAcroSupportTable();
    RegisterCosTable();
    RegisterPDModelTable();
    RegisterPageDrawing();
    RegisterAcroViewTable();
    RegisterPDFEditTables();
    RegisterPDSysFontTable();
    registerPlaceholder<qbapi::PDSReadTable>();
    registerPlaceholder<qbapi::PDSWriteTable>();
    registerPlaceholder<qbapi::WinTable>();
    registerPlaceholder<qbapi::ASExtraTable>();
    registerPlaceholder<qbapi::AcroViewSweetPeaTable>();
    registerPlaceholder<qbapi::PDMetadataTable>();
}

} // namespace qbhost
