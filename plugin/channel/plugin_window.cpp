/*
 * Creates the hidden window the application messages, and answers its messages. CreatePluginWindow
 * registers the class at most once per registration and stores the hooks in a file-wide global;
 * PluginWindowProc routes each message to the request runner, the call error, the viewer's modal
 * state or the toolbar refresh. DestroyPluginWindow clears the hooks before the window goes, so
 * any message arriving while it is destroyed finds no dispatcher and returns 0.
 */
#include "channel/plugin_window.h"

#include "host/host_services.h"
#include "protocol/call_area.h"

namespace qbsupport {

using namespace qbapi;
using namespace qbprotocol;

namespace {

constexpr const char* kPluginWindowTitle = "dIDEdavir_PluginWnd Title";
constexpr intptr_t kBackgroundBrush = 5;
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 250;

// Set when the class is ours to withdraw.
bool gClassRegistered = false;
// Set while the window exists.
PluginWindowHooks gHooks;

// wParam picks the call kind. Without a lock or dispatcher (hooks cleared or never given), a call
// returns 0, the same value CarryOutRequest gives for a refused request. wParam 1 answers with the
// main window's handle, and other values go to the default procedure.
qb::LRESULT OnPluginCall(HWND hwnd, qb::WPARAM wParam, qb::LPARAM lParam) {
    if (wParam == 0) {
        return gHooks.requestLock && gHooks.dispatch
                   ? CarryOutRequest(*gHooks.requestLock, gHooks.dispatch)
                   : 0;
    }
    if (wParam == 1)
        return static_cast<qb::LRESULT>(qb::HwndToValue(Process().mainWindow));
    return qb::DefWindowProc(hwnd, MSG_PLUGIN_CALL, wParam, lParam);
}

// `modal` starts false, so the viewer reads as busy (1) only when the host reports it modal.
qb::LRESULT IsViewerBusy() {
    bool modal = false;
    guarded([&] { modal = Host().view->appIsModal(); });
    return modal ? 1 : 0;
}

} // namespace

qb::LRESULT PluginWindowProc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam) {
    try {
        switch (message) {
        case MSG_PLUGIN_CALL:
            return OnPluginCall(hwnd, wParam, lParam);
        case MSG_LAST_ERROR:
            return GetCallError();
        case MSG_IS_BUSY:
            return IsViewerBusy();
        // The refresh runs, and the message is then still passed to the default procedure.
        case MSG_TOOLBAR_REFRESH:
            if (gHooks.refreshToolbar)
                gHooks.refreshToolbar();
            return qb::DefWindowProc(hwnd, message, wParam, lParam);
        default:
            return qb::DefWindowProc(hwnd, message, wParam, lParam);
        }
    } catch (...) {
        // Nothing may unwind into the host's message loop.
        return 0;
    }
}

HWND CreatePluginWindow(void* instance, HWND owner, const PluginWindowHooks& hooks) {
    qb::WNDCLASS windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = &PluginWindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = kBackgroundBrush;
    windowClass.lpszClassName = kPluginWindowClass;
    // A failed registration leaves the flag false, so the next creation tries to register again.
    if (!gClassRegistered)
        gClassRegistered = qb::RegisterClass(windowClass);
    gHooks = hooks; // before the window exists, so that its first message finds them
    HWND window = qb::CreateWindowEx(
        qb::WS_EX_CLIENTEDGE | qb::WS_EX_ACCEPTFILES, kPluginWindowClass, kPluginWindowTitle,
        qb::WS_OVERLAPPEDWINDOW, qb::CW_USEDEFAULT, qb::CW_USEDEFAULT, kWindowWidth, kWindowHeight,
        owner, nullptr, instance, nullptr);
    // Without a window, the hooks are not kept for messages that cannot come.
    if (window == nullptr)
        gHooks = PluginWindowHooks();
    return window;
}

void DestroyPluginWindow(HWND window) {
    gHooks = PluginWindowHooks();
    if (window != nullptr)
        qb::DestroyWindow(window);
    // The flag is cleared only when unregistering succeeds, so a later destroy tries again.
    if (gClassRegistered && qb::UnregisterClass(kPluginWindowClass))
        gClassRegistered = false;
}

} // namespace qbsupport
