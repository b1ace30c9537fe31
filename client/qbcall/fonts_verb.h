// "qbcall fonts OUT.txt": the font list command (2056) by name.
#pragma once

#include "options.h"

namespace qbcall {

// When options name the fonts verb with one argument, turns them into command 2056 with the
// output path made absolute (the plug-in runs in another folder) and answers true.
bool ResolveFontsVerb(Options* options, int* command);

} // namespace qbcall
