// Friendly forms of the text stamps: "stamp-text" (2070), "number-pages" (2068, --simple
// 2057), "header-footer" (2075) and "remove-header-footer" (2076). Pages count from 1; texts
// are UTF-8 and go to the host in its code page.
#pragma once

#include "options.h"

namespace qbcall {

// True when options.command names one of these verbs; *exitCode is then its result.
bool RunTextStampVerb(const Options& options, int* exitCode);

} // namespace qbcall
