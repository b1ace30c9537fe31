#include "fonts_verb.h"

namespace qbcall {

namespace {

constexpr int kWriteFontList = 2056;

} // namespace

bool ResolveFontsVerb(Options* options, int* command) {
    if (options->command != "fonts" || options->args.size() != 1)
        return false;
    options->args[0] = AbsolutePath(options->args[0]);
    *command = kWriteFontList;
    return true;
}

} // namespace qbcall
