/*
 * Registers the plug-in's window class, creates its window, and later destroys it and withdraws
 * the class. The window procedure answers the plug-in's private messages and passes everything
 * else to the default procedure. A plug-in call with wParam 0 hands the current plug-in's request
 * lock and DispatchCommand to CarryOutRequest, wParam 1 returns the main window handle, and other
 * wParam values go to the default procedure.
 */
#include "host/plugin_window.h"

#include "host/call_channel.h"
#include "host/dispatch.h"
#include "host/host_services.h"
#include "host/plugin_object.h"

namespace qbsupport {

using namespace qbapi;

namespace {

constexpr intptr_t kBackgroundBrush = 5;
constexpr int kWindowWidth = 400;
constexpr int kWindowHeight = 250;

// Set when the class is ours to withdraw.
bool gClassRegistered = false;

qb::LRESULT OnPluginCall(HWND hwnd, qb::WPARAM wParam, qb::LPARAM lParam) {
    if (wParam == 0) {
        SupportPlugIn* plugin = CurrentSupportPlugIn();
        // Without a current plug-in the call returns 0.
        return plugin ? CarryOutRequest(plugin->requestLock(), &DispatchCommand) : 0;
    }
    if (wParam == 1)
        return static_cast<qb::LRESULT>(qb::HwndToValue(Process().mainWindow));
    return qb::DefWindowProc(hwnd, MSG_PLUGIN_CALL, wParam, lParam);
}

qb::LRESULT IsViewerBusy() {
    bool modal = false;
    // A host error while asking leaves modal false, so the viewer counts as not busy.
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
        case MSG_TOOLBAR_REFRESH:
            if (SupportPlugIn* plugin = CurrentSupportPlugIn())
                plugin->RefreshToolbar();
            return qb::DefWindowProc(hwnd, message, wParam, lParam);
        default:
            return qb::DefWindowProc(hwnd, message, wParam, lParam);
        }
    } catch (...) {
        // Nothing may unwind into the host's message loop.
        return 0;
    }
}

HWND CreatePluginWindow(void* instance, HWND owner) {
    qb::WNDCLASS windowClass;
    windowClass.style = 0;
    windowClass.lpfnWndProc = &PluginWindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = kBackgroundBrush;
    windowClass.lpszClassName = kPluginWindowClass;
    // Registration is attempted until it succeeds once; the flag lets DestroyPluginWindow withdraw
    // only a class this code registered.
    if (!gClassRegistered)
        gClassRegistered = qb::RegisterClass(windowClass);
    return qb::CreateWindowEx(qb::WS_EX_CLIENTEDGE | qb::WS_EX_ACCEPTFILES, kPluginWindowClass,
                              kPluginWindowTitle, qb::WS_OVERLAPPEDWINDOW, qb::CW_USEDEFAULT,
                              qb::CW_USEDEFAULT, kWindowWidth, kWindowHeight, owner, nullptr,
                              instance, nullptr);
}

void DestroyPluginWindow(HWND window) {
    if (window != nullptr)
        qb::DestroyWindow(window);
    // The flag is cleared only when withdrawing succeeds, so a failed withdrawal is tried again on
    // the next call.
    if (gClassRegistered && qb::UnregisterClass(kPluginWindowClass))
        gClassRegistered = false;
}

} // namespace qbsupport
