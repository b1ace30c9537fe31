// The graphics state of new elements as content-stream operators.
#pragma once

#include "edit/pde_objects.h"

namespace qbhost::edit {

// Writes the colours always and the other fields when marked set or not the PDF default, so
// that the element draws the same wherever it stands.
void WriteGState(std::string& out, const GState& state, ResourceNamer& names);

// True when data is a whole sequence of path opcodes with their operands.
bool ValidPathData(const qbapi::ASFixed* data, size_t count);

} // namespace qbhost::edit
