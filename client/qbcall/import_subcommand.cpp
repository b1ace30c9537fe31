#include "import_subcommand.h"

#include "client/call_channel.h"
#include "client/call_output.h"
#include "client/call_request.h"
#include "client/reply_decode.h"
#include "failure_reason.h"
#include "path_arguments.h"
#include "progress_display.h"
#include "watched_call.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qbcall {
namespace {

using qbclient::CallOutcome;

constexpr int kImportCommand = +qbprotocol::Command::ImageToPdf;

// Runs the call on a worker thread while this one shows progress and takes Ctrl-C (or SIGTERM).
// The first writes the cancel marker: the import stops at its next page and writes no PDF. Later
// ones while that cancel is under way only say so: one keypress may arrive twice (a terminal
// signals the whole process group, a wrapper passes it on), and leaving early would end qbcall
// before the outcome is known. Ctrl-\ still quits at once.
CallOutcome CallImport(qbclient::CallChannel& channel, const Options& options,
                       const std::vector<std::string>& args, std::size_t areaSize,
                       bool* cancelRequested) {
    ProgressDisplay progress(options.progress);
    CallOutcome outcome = CallWatched(
        channel, progress, kImportCommand, args, areaSize, {SIGINT, SIGTERM},
        [&](int signal) {
            if (signal != SIGINT && signal != SIGTERM)
                return;
            if (*cancelRequested) {
                std::fprintf(stderr, "\nqbcall: still cancelling the import; waiting for it to "
                                     "stop (Ctrl-\\ quits without waiting)\n");
            } else if (channel.WriteCancelMarker()) {
                *cancelRequested = true;
                std::fprintf(stderr, "\nqbcall: cancelling the import\n");
            } else {
                // No request under way (not sent yet, or answered just now): nothing to cancel.
                progress.Finish(false);
                channel.AbandonArea();
                std::fprintf(stderr, "\nqbcall: interrupted\n");
                std::fflush(stdout);
                _exit(kExitGaveUp);
            }
        },
        cancelRequested);
    progress.Finish(outcome.status == CallOutcome::Status::Ok);
    return outcome;
}

constexpr const char* kImportUsage =
    "usage: qbcall [--progress] [--json] import IMAGE PDF [--text-layer LANGS]\n";

// IMAGE and PDF, and the text layer's languages when --text-layer names them. False on a usage
// error.
bool splitImportArgs(const std::vector<std::string>& given, std::vector<std::string>* paths,
                     std::string* languages) {
    for (std::size_t i = 0; i < given.size(); ++i) {
        const std::string& arg = given[i];
        if (arg.rfind("--text-layer=", 0) == 0) {
            *languages = arg.substr(std::strlen("--text-layer="));
        } else if (arg == "--text-layer") {
            if (++i >= given.size())
                return false;
            *languages = given[i];
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else {
            paths->push_back(arg);
        }
    }
    return paths->size() == 2 && !(languages->empty() && given.size() > 2);
}

int RunImport(const Options& options) {
    std::vector<std::string> args;
    std::string languages;
    if (!splitImportArgs(options.args, &args, &languages)) {
        std::fprintf(stderr, "qbcall: import takes IMAGE PDF [--text-layer LANGS]\n%s",
                     kImportUsage);
        return kExitUsage;
    }
    std::string problem;
    if (!PreparePathArguments(kImportCommand, &args, {}, &problem)) {
        std::fprintf(stderr, "qbcall: %s\n", problem.c_str());
        return kExitUsage;
    }
    // The languages ride as the request's optional third field: callers that send two fields
    // get the host's setting.
    if (!languages.empty())
        args.push_back(languages);
    std::size_t areaSize = qbclient::CallAreaSize(kImportCommand, args, options.areaSize);
    if (areaSize == 0) {
        std::fprintf(stderr, "qbcall: the paths do not fit a call area\n");
        return kExitUsage;
    }
    qbclient::CallReport report;
    report.command = kImportCommand;
    qbclient::CallChannel channel;
    if (!channel.Connect(&report.outcome.error)) {
        std::fprintf(stderr, "qbcall: %s\n", NoHostText().c_str());
        return kExitRefused;
    }
    bool cancelled = false;
    report.outcome = CallImport(channel, options, args, areaSize, &cancelled);
    if (report.outcome.status != CallOutcome::Status::Ok &&
        report.outcome.status != CallOutcome::Status::Ng) {
        std::fprintf(stderr, "qbcall: %s\n",
                     report.outcome.error.empty() ? "the plug-in refused the request"
                                                  : report.outcome.error.c_str());
        if (!report.outcome.error.empty())
            report.errorText = report.outcome.error;
        if (options.json)
            std::fputs(qbclient::FormatJson(report).c_str(), stdout);
        return kExitRefused;
    }
    bool ok = report.outcome.status == CallOutcome::Status::Ok;
    if (!ok) {
        std::string text = qbclient::ReplyErrorText(channel.replyBlock(), channel.replyCapacity());
        channel.Finish();
        std::string reason = FailureReason(kImportCommand, args, text, 0);
        if (!reason.empty() && !(cancelled && reason != text))
            report.errorText = reason;
    }
    if (options.json) {
        std::string json = qbclient::FormatJson(report);
        std::fwrite(json.data(), 1, json.size(), stdout);
    } else if (ok) {
        std::printf("imported %s\n     into %s\n", args[0].c_str(), args[1].c_str());
    }
    if (!ok && cancelled)
        std::fprintf(stderr, "qbcall: import cancelled; no PDF was written\n");
    else if (!ok)
        std::fprintf(stderr, "qbcall: import failed%s%s\n", report.errorText ? ": " : "",
                     report.errorText ? report.errorText->c_str() : "");
    channel.Finish();
    return ok ? kExitOk : kExitNg;
}

} // namespace

bool RunImportSubcommand(const Options& options, int* exitCode) {
    if (options.command != "import")
        return false;
    *exitCode = RunImport(options);
    return true;
}

} // namespace qbcall
