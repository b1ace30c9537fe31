// Friendly forms of the assembly commands: "insert" (2061), "merge" (2062) and "assemble"
// (2101). Pages count from 1 here; the requests count from 0.
#pragma once

#include "options.h"

namespace qbcall {

// True when options.command names one of these verbs; *exitCode is then its result.
bool RunAssemblyVerb(const Options& options, int* exitCode);

} // namespace qbcall
