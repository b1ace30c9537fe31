/*
 * Runs the viewer verbs: it checks each verb's argument count and hands its fields to
 * RunNumberedCall under its command number. open-for-user with --wait is the involved case. It
 * creates a hidden window first and passes that window's handle in the request. After the call
 * succeeds, it pumps messages until the host posts MSG_DOC_OPENED to that window or a 60-second
 * timer thread posts a give-up message.
 */
#include "viewer_verbs.h"

#include "protocol/call_area.h"
#include "protocol/commands.h"
#include "run_call.h"

#include "platform/window.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace qbcall {
namespace {

using qbprotocol::Command;

constexpr const char* kWaitClass = "QbCallOpenWaiter";
// A private message number above WM_USER, posted only by the timer thread to end the wait.
constexpr qb::UINT kWaitTimedOut = qb::WM_USER + 1;
constexpr auto kWaitLimit = std::chrono::seconds(60);

int usage(const char* text) {
    std::fprintf(stderr, "qbcall: usage: qbcall %s\n", text);
    return kExitUsage;
}

// Copies the options and swaps in the fields, so the caller's own args stay as they were.
int call(const Options& options, int command, std::vector<std::string> args) {
    Options numbered = options;
    numbered.args = std::move(args);
    return RunNumberedCall(numbered, command);
}

// The waiting window needs no handling of its own; messages the wait loop does not return on are
// dispatched here.
qb::LRESULT waiterProc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam) {
    return qb::DefWindowProc(hwnd, message, wParam, lParam);
}

// A window of ours for the host's MSG_DOC_OPENED, and a timer that gives up on it.
class OpenWaiter {
public:
    // done_ is set under the mutex before the wake, so the timer thread sees it in its predicate
    // and stops at once instead of sitting out the full minute. The thread is joined before the
    // window it posts to is destroyed.
    ~OpenWaiter() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (timer_.joinable())
            timer_.join();
        if (window_)
            qb::DestroyWindow(window_);
    }
    bool Create() {
        // The class is registered once per process; a failed registration is remembered, and every
        // later Create then fails too.
        static const bool registered = [] {
            qb::WNDCLASS wc;
            wc.lpfnWndProc = &waiterProc;
            wc.lpszClassName = kWaitClass;
            return qb::RegisterClass(wc);
        }();
        window_ = registered ? qb::CreateWindowEx(0, kWaitClass, "qbcall open-for-user", 0, 0, 0, 0,
                                                  0, nullptr, nullptr, nullptr, nullptr)
                             : nullptr;
        return window_ != nullptr;
    }
    HWND window() const { return window_; }
    // The error code MSG_DOC_OPENED carried; false when it did not come in time.
    bool Wait(int64_t* error) {
        // Call Wait at most once: assigning a second thread while the first is still joinable ends
        // the process.
        timer_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!wake_.wait_for(lock, kWaitLimit, [this] { return done_; }))
                qb::PostMessage(window_, kWaitTimedOut, 0, 0);
        });
        qb::MSG msg;
        while (qb::GetMessage(&msg)) {
            if (msg.hwnd == window_ && msg.message == qbprotocol::MSG_DOC_OPENED) {
                *error = static_cast<int32_t>(static_cast<uint32_t>(msg.wParam));
                return true;
            }
            if (msg.hwnd == window_ && msg.message == kWaitTimedOut)
                return false;
            // Every other message, for this window or any other, gets its normal handling and the
            // loop goes on.
            qb::DispatchMessage(&msg);
        }
        return false;
    }

private:
    HWND window_ = nullptr;
    std::thread timer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
};

int openForUser(const Options& options) {
    const auto& a = options.args;
    // The accepted forms are FILE alone or FILE --wait; any other second word, or more words, is a
    // usage error.
    bool wait = a.size() == 2 && a[1] == "--wait";
    if (a.empty() || (a.size() == 2 && !wait) || a.size() > 2)
        return usage("open-for-user FILE [--wait]");
    OpenWaiter waiter;
    if (wait && !waiter.Create()) {
        std::fprintf(stderr, "qbcall: cannot create a window to wait on: %s\n",
                     qb::LastWindowError().c_str());
        return kExitRefused;
    }
    // The window exists before the call, so the host already has a valid handle to post to;
    // without --wait the field is "0".
    std::string handle = std::to_string(wait ? qb::HwndToValue(waiter.window()) : 0);
    int exitCode = call(options, +Command::OpenForUser, {a[0], "", handle});
    // A refused or failed call is never followed by the message, so there is nothing to wait for.
    if (!wait || exitCode != kExitOk)
        return exitCode;
    int64_t error = 0;
    if (!waiter.Wait(&error)) {
        std::fprintf(stderr, "qbcall: the host did not report the document open within %llds\n",
                     static_cast<long long>(kWaitLimit.count()));
        return kExitNg;
    }
    std::printf("opened: error code %lld\n", static_cast<long long>(error));
    // The host's error code decides the exit: 0 means the document opened.
    return error == 0 ? kExitOk : kExitNg;
}

} // namespace

bool RunViewerVerb(const Options& options, int* exitCode) {
    const std::string& name = options.command;
    const auto& a = options.args;
    // Each verb checks its word count before calling. Unknown names return false and leave
    // *exitCode alone.
    if (name == "convert")
        *exitCode = a.size() == 2 ? call(options, +Command::ConvertViaViewer, a)
                                  : usage("convert INPUT OUTPUT.pdf");
    else if (name == "viewer-operation")
        *exitCode = a.size() == 1 ? call(options, +Command::ViewerOperation, a)
                                  : usage("viewer-operation FILE");
    else if (name == "open-for-user")
        *exitCode = openForUser(options);
    else if (name == "save-active")
        // The first field only has to be non-empty; no window waits for messages.
        *exitCode = a.size() == 1 ? call(options, +Command::SaveActive, {"1", a[0], "0"})
                                  : usage("save-active OUTPUT.pdf");
    else if (name == "close-document")
        *exitCode = a.size() == 1 ? call(options, +Command::CloseViewerDocument, a)
                                  : usage("close-document FILE");
    else
        return false;
    return true;
}

} // namespace qbcall
