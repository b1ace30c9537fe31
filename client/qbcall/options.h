// The command line of qbcall.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qbcall {

enum ExitCode {
    kExitOk = 0,      // "RET_OK" (or a message answered)
    kExitNg = 1,      // "RET_NG", or a reply that cannot be read
    kExitRefused = 2, // refused, no plug-in window, or no call area
    kExitUsage = 3,
    kExitOutput = 4,  // the reply came but --out could not be written
    kExitGaveUp = 130 // a second Ctrl-C: stopped waiting for the reply
};

struct Options {
    std::string runtimeDir;
    std::size_t areaSize = 0; // 0: the default
    bool json = false;
    bool progress = false;
    std::string out;
    long page = 0;       // the page a friendly form asks for, counted from 1 (0: none)
    std::string command; // a number or a subcommand name
    std::vector<std::string> args;
};

// Parses argv; false with `error` set on a usage error. `help` is set for --help.
bool ParseOptions(int argc, char** argv, Options* options, bool* help, std::string* error);

// `path` made whole against the working folder (the host resolves paths in a folder of its own);
// as given when the working folder cannot be found.
std::string AbsolutePath(const std::string& path);

} // namespace qbcall
