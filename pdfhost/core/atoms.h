// Process-wide atom table: interned strings with 16-bit numbers.
#pragma once

#include "pdfhost/api/types.h"

namespace qbhost {

// Raises kNoMemory when all 0xFFFF numbers are taken; kNullAtom for a null text.
qbapi::ASAtom AtomFromString(const char* text);
// nullptr for an unknown atom.
const char* AtomGetString(qbapi::ASAtom atom);
bool AtomExists(const char* text);

} // namespace qbhost
