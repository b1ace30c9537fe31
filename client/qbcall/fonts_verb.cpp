#include "fonts_verb.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace qbcall {

namespace {

constexpr int kWriteFontList = 2056;

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return path;
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr)
        return path;
    return std::string(cwd) + "/" + path;
}

} // namespace

bool ResolveFontsVerb(Options* options, int* command) {
    if (options->command != "fonts" || options->args.size() != 1)
        return false;
    options->args[0] = absolutePath(options->args[0]);
    *command = kWriteFontList;
    return true;
}

} // namespace qbcall
