// Friendly forms of the viewer commands: convert (2053), viewer-operation (2054),
// open-for-user (2090), save-active (2091) and close-document (1201).
#pragma once

#include "options.h"

namespace qbcall {

// True when options.command names one of these verbs; *exitCode is then its result.
bool RunViewerVerb(const Options& options, int* exitCode);

} // namespace qbcall
