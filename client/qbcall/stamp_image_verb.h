// The friendly form of the picture stamp (2071): "stamp-image".
#pragma once

#include "options.h"

namespace qbcall {

// True when options.command is "stamp-image"; *exitCode is then its result.
bool RunStampImageVerb(const Options& options, int* exitCode);

} // namespace qbcall
