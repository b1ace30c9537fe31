// qbcall: the application's side of the call channel as a command.
#include "assembly_verbs.h"
#include "compose_verb.h"
#include "fonts_verb.h"
#include "help_text.h"
#include "import_subcommand.h"
#include "options.h"
#include "page_subcommands.h"
#include "platform/runtime_dir.h"
#include "run_call.h"
#include "stamp_image_verb.h"
#include "stamp_verbs.h"
#include "text_stamp_verbs.h"
#include "viewer_verbs.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <string>

namespace {

// A command number: decimal digits only, 1 to INT_MAX.
bool ParseCommand(const std::string& text, int* command) {
    // Ten digits already exceed INT_MAX, so the cap refuses longer text and keeps the long long
    // accumulator far from overflow; leading zeros pass, e.g. "0042" is 42.
    if (text.empty() || text.size() > 10)
        return false;
    long long value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > INT_MAX)
        return false;
    *command = static_cast<int>(value);
    return true;
}

// The four named commands that take no arguments and go through RunMessageCommand.
bool IsMessageCommand(const std::string& name) {
    return name == "last-error" || name == "busy" || name == "main-window" ||
           name == "refresh-toolbar";
}

// A named subcommand whose arguments do not fit any form of it.
int SubcommandUsage(const qbcall::Options& options) {
    const std::string& name = options.command;
    if (IsMessageCommand(name))
        std::fprintf(stderr, "qbcall: %s takes no arguments\n", name.c_str());
    else if (name == "fonts" && options.args.empty())
        std::fprintf(stderr, "qbcall: fonts needs OUT.txt, the file to write the font list into\n");
    else
        std::fprintf(stderr, "qbcall: %s takes other arguments\n", name.c_str());
    std::fputs(qbcall::SubcommandHelp(name), stderr);
    return qbcall::kExitUsage;
}

} // namespace

int main(int argc, char** argv) {
    using namespace qbcall;
    Options options;
    bool help = false;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &help, &error)) {
        std::fprintf(stderr, "qbcall: %s\n%s", error.c_str(), UsageText());
        return kExitUsage;
    }
    if (help) {
        std::fputs(UsageText(), stdout);
        return kExitOk;
    }
    int command = 0;
    bool numbered = ParseCommand(options.command, &command);
    // Subcommand help returns before the runtime folder is touched, so it works even when that
    // folder cannot be made.
    if (!numbered && SubcommandHelp(options.command) && AsksForHelp(options.args)) {
        std::fputs(SubcommandHelp(options.command), stdout);
        return kExitOk;
    }
    // --runtime-dir must be set before EnsureRuntimeDir so that the folder it checks is the chosen
    // one.
    if (!options.runtimeDir.empty())
        qb::SetRuntimeDir(options.runtimeDir);
    qb::RuntimeDirResult dir = qb::EnsureRuntimeDir();
    if (!dir.ok()) {
        std::fprintf(stderr, "qbcall: %s\n", dir.error.c_str());
        return kExitRefused;
    }
    // Numbers go straight to the call; names are tried against each subcommand family in turn, and
    // the first that claims the name returns its exit code.
    if (numbered)
        return RunNumberedCall(options, command);
    // ResolveFontsVerb receives the options and the command by pointer and, when it claims the
    // name, leaves a number to call.
    if (ResolveFontsVerb(&options, &command))
        return RunNumberedCall(options, command);
    if (int exitCode = 0; RunPageSubcommand(options, &exitCode))
        return exitCode;
    if (int exitCode = 0; RunImportSubcommand(options, &exitCode))
        return exitCode;
    if (int exitCode = 0; RunStampVerb(options, &exitCode))
        return exitCode;
    if (int exitCode = 0; RunViewerVerb(options, &exitCode))
        return exitCode;
    if (int exitCode = 0; RunTextStampVerb(options, &exitCode))
        return exitCode;
    if (int exitCode = 0; RunAssemblyVerb(options, &exitCode))
        return exitCode;
    if (int exitCode = 0; RunStampImageVerb(options, &exitCode))
        return exitCode;
    if (int exitCode = 0; RunComposeVerb(options, &exitCode))
        return exitCode;
    // Message commands run only without arguments; with arguments they fall to the usage message
    // below.
    if (IsMessageCommand(options.command) && options.args.empty())
        return RunMessageCommand(options);
    // A name with help text is a known subcommand, so reaching here means its arguments fit none
    // of its forms.
    if (SubcommandHelp(options.command))
        return SubcommandUsage(options);
    std::fprintf(stderr,
                 "qbcall: unknown command \"%s\" (a command number or a name qbcall --help "
                 "lists)\n",
                 options.command.c_str());
    return kExitUsage;
}
