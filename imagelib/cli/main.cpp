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
// union of all registrations (see verbs.h). Exit codes as in usageText().
#include "verbs.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace plexi_cli;

namespace {

void printUsage(FILE* to) {
    std::fprintf(to, "usage: plexi [--progress] VERB ARGS...\n");
    for (const Verb& verb : AllVerbs())
        std::fprintf(to, "  plexi %s %s\n", verb.name, verb.arguments);
    std::fprintf(to, "PAGE counts from 0. --progress prints every progress value on stderr.\n"
                     "Exit: 0 success, 1 the operation failed (the message names the file),\n"
                     "3 usage.\n"
                     "examples: plexi count scan.tif\n"
                     "          plexi dib scan.tif 0 page0.bmp\n"
                     "          plexi combine out.tif a.tif b.jpg\n");
}

int usage() {
    printUsage(stderr);
    return kUsage;
}

int help() {
    printUsage(stdout);
    return kSuccess;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--progress") == 0)
            options.progress = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return help();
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
