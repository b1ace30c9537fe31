// qbcall import IMAGE PDF: command 2055 with a progress display; Ctrl-C cancels the import
// through the cancel marker and waits until the plug-in has stopped.
#pragma once

#include "options.h"

namespace qbcall {

// True when options.command is "import"; *exitCode is then its result (as for command 2055
// called by number: 0 RET_OK, 1 RET_NG or cancelled, 2 refused, 3 usage or an output that is
// the input, 130 interrupted while no request was under way).
bool RunImportSubcommand(const Options& options, int* exitCode);

} // namespace qbcall
