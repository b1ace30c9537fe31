// The core table every plug-in receives at setup: errors, atoms, callbacks, table lookup.
#pragma once

#include "pdfhost/api/errors.h"
#include "pdfhost/api/types.h"

namespace qbapi {

constexpr ASUns32 kCoreVersion = 0x20000;

struct CoreTable {
    // Raises the error: throws HostError(code). Never returns.
    void (*raise)(ErrorCode code);
    // The code of the error raised most recently on this thread (0 if none yet).
    ErrorCode (*currentErrorCode)();
    // Atoms: interned, case-sensitive strings. atomFromString never answers kNullAtom for a
    // non-null string; atomGetString answers nullptr for an unknown atom.
    ASAtom (*atomFromString)(const char* text);
    const char* (*atomGetString)(ASAtom atom);
    ASBool (*atomExistsForString)(const char* text);
    // Callbacks are plain function pointers here; create and destroy exist for symmetry.
    ASCallback (*callbackCreate)(void* proc);
    void (*callbackDestroy)(ASCallback callback);
    // A function table by name and version; nullptr when the host offers none at that version.
    // The host answers requests at or below the version it implements.
    const void* (*getTable)(ASAtom name, ASUns32 version);
};

// Typed lookup of a named table: TableT must declare kName and kVersion.
template <class TableT>
const TableT* getTable(const CoreTable& core, ASUns32 version = TableT::kVersion) {
    return static_cast<const TableT*>(core.getTable(core.atomFromString(TableT::kName), version));
}

} // namespace qbapi
