// The hidden window through which the application reaches the plug-in, and its messages.
#pragma once

#include "platform/window.h"

namespace qbsupport {

// Registers the window class and creates the hidden window, owned by `owner`; null on failure.
HWND CreatePluginWindow(void* instance, HWND owner);
// Destroys the window and withdraws the class (before our code is unloaded).
void DestroyPluginWindow(HWND window);

qb::LRESULT PluginWindowProc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam);

} // namespace qbsupport
