// A second process for the cross-process window tests. Creates one window of class
// "QbTestServer" in the runtime dir of $QB_RUNTIME_DIR, prints its handle and serves messages
// until told to quit.
#include "platform/window.h"
#include "window_test_protocol.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace qb;
using namespace qbtest;

int g_depth = 0;          // nesting of the window procedure
int g_lastEchoDepth = 0;  // depth at which the last echo ran
int g_echoes = 0;         // echoes handled so far
LPARAM g_lastPosted = -1; // lParam of the last posted record
bool g_sawSenderGone = false;

LRESULT ServerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    struct Depth {
        Depth() { ++g_depth; }
        ~Depth() { --g_depth; }
    } depth;
    switch (message) {
    case kEcho:
        ++g_echoes;
        g_lastEchoDepth = g_depth;
        return lParam * 2 + static_cast<LPARAM>(wParam);
    case kPumpUntilEcho: {
        // Tell the caller we are inside, then let single messages run until an echo came in.
        int echoesBefore = g_echoes;
        SendMessage(HwndFromValue(wParam), kClientInsidePump, 0, 0);
        while (g_echoes == echoesBefore) {
            WaitMessage();
            HandleOnePendingMessage();
        }
        return g_lastEchoDepth;
    }
    case kRecordPosted:
        g_lastPosted = lParam;
        return 0;
    case kDrainAndGetPosted:
        while (HandleOnePendingMessage()) {
        }
        return g_lastPosted;
    case kSendBack:
        return SendMessage(HwndFromValue(wParam), kClientSendBack, 0, lParam);
    case kServerQuit:
        PostQuitMessage(static_cast<int>(wParam));
        return 1;
    case kCloseYourself:
        return PostMessage(hwnd, WM_CLOSE, 0, 0) ? 1 : 0;
    case WM_DESTROY:
        PostQuitMessage(kDestroyedExitCode);
        return 0;
    case kSenderGoneNow:
        return CurrentSenderGone() ? 1 : 0;
    case kAwaitSenderGone:
        for (int i = 0; i < 6000 && !g_sawSenderGone; ++i) {
            g_sawSenderGone = CurrentSenderGone();
            if (!g_sawSenderGone)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    case kSawSenderGone:
        return g_sawSenderGone ? 1 : 0;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

int main() {
    WNDCLASS wc;
    wc.lpfnWndProc = ServerProc;
    wc.lpszClassName = kServerClass;
    if (!RegisterClass(wc))
        return 20;
    HWND hwnd = CreateWindowEx(0, kServerClass, "server", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                               nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "server: %s\n", LastWindowError().c_str());
        return 21;
    }
    std::printf("%u\n", HwndToValue(hwnd));
    std::fflush(stdout);
    int code = RunMessageLoop();
    DestroyWindow(hwnd);
    return code;
}
