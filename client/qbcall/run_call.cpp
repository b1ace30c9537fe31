/*
 * Runs one command through the call channel and turns its outcome into output and an exit code.
 * RunNumberedCall checks the arguments and the call-area size, connects, and refuses when the
 * viewer answers that it is busy. It then runs the call through CallWithSignals, which shows
 * progress and handles Ctrl-C. Every refusal ends in FinishRefused. An Ok reply is decoded and may
 * be written to a bitmap file, while an Ng reply has its text turned into a reason by
 * FailureReason. RunMessageCommand covers the simple queries that need no call area.
 */
#include "run_call.h"

#include "client/bitmap_file.h"
#include "client/call_channel.h"
#include "client/call_output.h"
#include "client/call_request.h"
#include "failure_reason.h"
#include "path_arguments.h"
#include "progress_display.h"
#include "protocol/commands.h"
#include "watched_call.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace qbcall {
namespace {

using qbclient::CallOutcome;

void PrintReport(const Options& options, const qbclient::CallReport& report) {
    std::string text = options.json ? qbclient::FormatJson(report) : qbclient::FormatText(report);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Runs the call on a worker thread while this thread shows progress and takes Ctrl-C: the
// first one writes the cancel marker, the second one stops waiting.
CallOutcome CallWithSignals(qbclient::CallChannel& channel, const Options& options, int command,
                            const std::vector<std::string>& args, std::size_t areaSize) {
    ProgressDisplay progress(options.progress);
    int interrupts = 0;
    CallOutcome outcome =
        CallWatched(channel, progress, command, args, areaSize, {SIGINT}, [&](int signal) {
            // The first Ctrl-C only prints the hint when the cancel marker is written. If writing
            // it fails, even the first Ctrl-C takes the else branch and exits.
            if (signal == SIGINT && ++interrupts == 1 && channel.WriteCancelMarker()) {
                std::fprintf(stderr, "\nqbcall: cancelling; press Ctrl-C again to stop waiting\n");
            } else if (signal == SIGINT) {
                // _exit skips destructors and stdio flushing, so the bar is cleared and stdout
                // flushed by hand before leaving with kExitGaveUp.
                progress.Finish(false);
                channel.AbandonArea();
                std::fprintf(stderr, "\nqbcall: stopped waiting for the reply\n");
                std::fflush(stdout);
                _exit(kExitGaveUp);
            }
        });
    // Only a reply, Ok or Ng, counts as completed, which is what makes line output end with
    // "progress FIN".
    progress.Finish(outcome.status == CallOutcome::Status::Ok ||
                    outcome.status == CallOutcome::Status::Ng);
    return outcome;
}

int FinishRefused(const Options& options, qbclient::CallReport& report) {
    // A missing window always reports NoHostText, replacing whatever Connect wrote.
    if (report.outcome.status == CallOutcome::Status::NoWindow)
        report.outcome.error = NoHostText();
    if (!report.outcome.error.empty()) {
        std::fprintf(stderr, "qbcall: %s\n", report.outcome.error.c_str());
        report.errorText = report.outcome.error;
    } else {
        std::fprintf(stderr, "qbcall: the plug-in refused the request\n");
    }
    // In JSON mode the report is still printed, carrying errorText when there is an error; text
    // mode prints only the stderr line.
    if (options.json)
        PrintReport(options, report);
    return kExitRefused;
}

// The page a call asks for, counted from 1; 0 when it names none.
long PageAsked(const Options& options, int command, const std::vector<std::string>& args) {
    // An explicit page option wins, and with fewer than two arguments there is no page argument to
    // read.
    if (options.page != 0 || args.size() < 2)
        return options.page;
    long page = std::strtol(args[1].c_str(), nullptr, 10);
    if (command == +qbprotocol::Command::Thumbnail)
        return page;
    // These commands take a 0-based page, so "4" reports page 5; Thumbnail's value is used as it
    // stands.
    if (command == +qbprotocol::Command::RenderView || command == +qbprotocol::Command::DrawPage)
        return page + 1;
    return 0;
}

} // namespace

bool AcceptsBitmapOutName(const std::string& out) {
    if (qbclient::IsBitmapFileName(out))
        return true;
    std::fprintf(stderr, "qbcall: %s cannot be written: the name must end in .bmp or .png\n",
                 AbsolutePath(out).c_str());
    return false;
}

int RunNumberedCall(const Options& options, int command) {
    if (!options.out.empty() && !qbclient::IsBitmapCommand(command)) {
        std::fprintf(stderr, "qbcall: --out applies to the bitmap commands 1051 and 2201\n");
        return kExitUsage;
    }
    std::vector<std::string> args = options.args;
    std::string problem;
    // options.out is handed over with the arguments, and the --out name is checked only after path
    // preparation succeeds.
    if (!PreparePathArguments(command, &args, {options.out}, &problem)) {
        std::fprintf(stderr, "qbcall: %s\n", problem.c_str());
        return kExitUsage;
    }
    if (!options.out.empty() && !AcceptsBitmapOutName(options.out))
        return kExitUsage;
    // CallAreaSize answers 0 when the area would pass kMaxAreaSize.
    std::size_t areaSize = qbclient::CallAreaSize(command, args, options.areaSize);
    if (areaSize == 0) {
        std::fprintf(stderr, "qbcall: the call area would exceed %zu bytes\n",
                     qbclient::kMaxAreaSize);
        return kExitUsage;
    }
    qbclient::CallReport report;
    report.command = command;
    qbclient::CallChannel channel;
    // A failed connection is treated as NoWindow, so FinishRefused then replaces Connect's error
    // text.
    if (!channel.Connect(&report.outcome.error)) {
        report.outcome.status = CallOutcome::Status::NoWindow;
        return FinishRefused(options, report);
    }
    // As the application does: a viewer showing a dialog takes no request.
    if (bool busy = false; channel.IsBusy(&busy) && busy) {
        // Only a busy answer refuses; if the IsBusy query itself fails, the call goes ahead.
        report.outcome.status = CallOutcome::Status::Refused;
        report.outcome.error = kViewerBusyText;
        return FinishRefused(options, report);
    }
    report.outcome = CallWithSignals(channel, options, command, args, areaSize);
    // Any status other than Ok or Ng is handled as a refusal.
    if (report.outcome.status != CallOutcome::Status::Ok &&
        report.outcome.status != CallOutcome::Status::Ng)
        return FinishRefused(options, report);

    // The exit code starts from the reply's status; a decode failure turns it into kExitNg and a
    // failed bitmap write into kExitOutput.
    int exitCode = report.outcome.status == CallOutcome::Status::Ok ? kExitOk : kExitNg;
    const uint8_t* block = channel.replyBlock();
    std::size_t capacity = channel.replyCapacity();
    std::string pluginText;
    if (report.outcome.status == CallOutcome::Status::Ng) {
        // An Ng reply is not decoded; only its error text is taken from the reply block, before
        // the channel is finished below.
        pluginText = qbclient::ReplyErrorText(block, capacity);
    } else if (!qbclient::DecodeReply(command, block, capacity, &report.reply, &problem)) {
        std::fprintf(stderr, "qbcall: %s\n", problem.c_str());
        exitCode = kExitNg;
    } else if (report.reply.dib && !options.out.empty()) {
        if (!qbclient::WriteBitmapFile(options.out, report.reply.dib, report.reply.dibSize,
                                       &problem)) {
            std::fprintf(stderr, "qbcall: %s\n", problem.c_str());
            exitCode = kExitOutput;
        }
    }
    int64_t lastError = 0;
    // lastError is set only when the query answers.
    if (channel.LastError(&lastError))
        report.lastError = lastError;
    if (report.outcome.status == CallOutcome::Status::Ng) {
        // The page count is asked in a call of its own, after this one has let go of the lock.
        channel.Finish();
        std::string reason =
            FailureReason(command, args, pluginText, PageAsked(options, command, args));
        if (!reason.empty())
            report.errorText = reason;
        // In JSON mode the reason travels only in errorText.
        if (!options.json)
            std::fputs(FailureLine(command, args, reason).c_str(), stderr);
    }
    // The report is printed for Ok and Ng alike, including after a decode or write failure.
    PrintReport(options, report);
    channel.Finish();
    return exitCode;
}

int RunMessageCommand(const Options& options) {
    qbclient::CallChannel channel;
    std::string error;
    if (!channel.Connect(&error)) {
        std::fprintf(stderr, "qbcall: %s\n", error.c_str());
        return kExitRefused;
    }
    const std::string& name = options.command;
    std::string key, value;
    bool answered = false;
    if (name == "last-error") {
        int64_t code = 0;
        answered = channel.LastError(&code);
        key = "lastError";
        value = std::to_string(code);
    } else if (name == "busy") {
        bool busy = false;
        answered = channel.IsBusy(&busy);
        key = "busy";
        // JSON gets a boolean, while text gets 1 or 0.
        value = options.json ? (busy ? "true" : "false") : (busy ? "1" : "0");
    } else if (name == "main-window") {
        int64_t handle = 0;
        answered = channel.MainWindow(&handle);
        key = "mainWindow";
        value = std::to_string(handle);
    } else {
        // Any other command name falls through to the toolbar refresh.
        answered = channel.RefreshToolbar();
        key = "refreshed";
        // In text mode value stays empty, so a refresh prints nothing.
        value = options.json ? "true" : "";
    }
    if (!answered) {
        // A query that got no answer reports the window error and exits with kExitRefused.
        std::fprintf(stderr, "qbcall: %s\n", qb::LastWindowError().c_str());
        return kExitRefused;
    }
    if (options.json)
        std::printf("{\"%s\":%s}\n", key.c_str(), value.c_str());
    else if (!value.empty())
        std::printf("%s\n", value.c_str());
    return kExitOk;
}

} // namespace qbcall
