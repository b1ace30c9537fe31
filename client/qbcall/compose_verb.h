// The friendly form of the composite stamping job (3000): "compose", its settings read from a
// JSON job file.
#pragma once

#include "options.h"

namespace qbcall {

// True when options.command is "compose"; *exitCode is then its result.
//   compose PDF --job FILE                    runs the job on PDF
//   compose --print-fields --job FILE [PDF]   prints the fields the job becomes, sends nothing
bool RunComposeVerb(const Options& options, int* exitCode);

} // namespace qbcall
