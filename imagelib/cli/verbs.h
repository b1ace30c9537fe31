// The plexi CLI's verb table. Each verbs_*.cpp file registers its own verbs with one static
// VerbRegistration; main.cpp finds them all through AllVerbs().
#pragma once

#include "plexi.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace plexi_cli {

// The same codes as qbcall's and qbhost's (2, refused, has no use here).
enum ExitCode { kSuccess = 0, kFailure = 1, kUsage = 3 };

struct Options {
    bool progress = false; // --progress: every callback value as "progress N" on stderr
};

// Runs with exactly `argumentCount` arguments, or at least that many when `moreAllowed` (main
// checks the count).
using VerbFunction = int (*)(const std::vector<std::string>& arguments, const Options& options);

struct Verb {
    const char* name;
    const char* arguments; // for the usage text, e.g. "TIFF PAGE"
    size_t argumentCount;
    VerbFunction run;
    bool moreAllowed = false;
};

struct VerbRegistration {
    VerbRegistration(std::initializer_list<Verb> verbs);
};

const std::vector<Verb>& AllVerbs();

// A progress record that prints each value, or null without --progress.
PlexiProgress* ProgressRecord(const Options& options, PlexiProgress* storage);

// Parses a page number; false when the text is not a non-negative 32-bit integer.
bool ParsePage(const std::string& text, int32_t* page);

} // namespace plexi_cli
