// plexi: a command line over the image library.
//
// Verbs live in verbs_*.cpp files, one concern per file. To add verbs, create a file that
// defines the verb functions and registers them once at namespace scope:
//
//     static plexi_cli::VerbRegistration registration{
//         {"count", "TIFF", 1, runCount},
//     };
//
// No edit here is needed: the file joins the build by its name, and the verb table is the
// union of all registrations (see verbs.h). Exit codes: 0 success, 1 failure result, 2 usage.
#include "verbs.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace plexi_cli;

namespace {

int usage() {
    std::fprintf(stderr, "usage: plexi [--progress] VERB ARGS...\n");
    for (const Verb& verb : AllVerbs())
        std::fprintf(stderr, "  plexi %s %s\n", verb.name, verb.arguments);
    return kUsage;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--progress") == 0)
            options.progress = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return usage();
        else
            words.emplace_back(argv[i]);
    }
    if (words.empty())
        return usage();
    for (const Verb& verb : AllVerbs()) {
        if (words[0] != verb.name)
            continue;
        size_t given = words.size() - 1;
        int result = kUsage;
        if (verb.moreAllowed ? given >= verb.argumentCount : given == verb.argumentCount)
            result = verb.run(std::vector<std::string>(words.begin() + 1, words.end()), options);
        if (result == kUsage) // a wrong count, or arguments the verb could not read
            std::fprintf(stderr, "usage: plexi [--progress] %s %s\n", verb.name, verb.arguments);
        return result;
    }
    std::fprintf(stderr, "plexi: unknown verb '%s'\n", words[0].c_str());
    return usage();
}
