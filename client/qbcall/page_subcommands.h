// Friendly forms of the page commands: thumbnail (1051), view (2201) and draw (1054 into a
// window surface of our own, saved as a picture).
#pragma once

#include "options.h"

namespace qbcall {

// True when options.command names one of these subcommands; *exitCode is then its result.
bool RunPageSubcommand(const Options& options, int* exitCode);

} // namespace qbcall
