// The hidden window through which the application reaches the plug-in, and its messages.
#pragma once

#include "channel/call_channel.h"
#include "platform/window.h"

#include <mutex>

namespace qbsupport {

// What the window needs from the plug-in object that creates it: the lock requests run under,
// the command dispatcher, and the toolbar refresh the application may ask for.
struct PluginWindowHooks {
    std::recursive_mutex* requestLock = nullptr;
    Dispatcher dispatch = nullptr;
    void (*refreshToolbar)() = nullptr;
};

// Registers the window class and creates the hidden window, owned by `owner`; null on failure.
// The hooks serve the window's messages until DestroyPluginWindow.
HWND CreatePluginWindow(void* instance, HWND owner, const PluginWindowHooks& hooks);
// Destroys the window and withdraws the class (before our code is unloaded).
void DestroyPluginWindow(HWND window);

qb::LRESULT PluginWindowProc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam);

} // namespace qbsupport
