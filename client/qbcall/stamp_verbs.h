// Friendly forms of the stamp commands: "mask" (2102) and "remove-stamps" (2069, 2072).
#pragma once

#include "options.h"

namespace qbcall {

// True when options.command names one of these verbs; *exitCode is then its result.
//   mask PDF FIRST LAST CODE:L,T,R,B...   masks on pages FIRST..LAST (0-based, LAST -1: to the
//                                         end); inserted blank pages keep their content
//   remove-stamps PDF [TAG]               the stamps of TAG, or the page numbers without TAG
bool RunStampVerb(const Options& options, int* exitCode);

} // namespace qbcall
