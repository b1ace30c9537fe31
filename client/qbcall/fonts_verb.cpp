/*
 * Maps the "fonts" verb with exactly one argument onto the font-list command, first passing that
 * output path through AbsolutePath.
 */
#include "fonts_verb.h"

#include "protocol/commands.h"

namespace qbcall {

bool ResolveFontsVerb(Options* options, int* command) {
    if (options->command != "fonts" || options->args.size() != 1)
        return false;
    options->args[0] = AbsolutePath(options->args[0]);
    *command = +qbprotocol::Command::WriteFontList;
    return true;
}

} // namespace qbcall
