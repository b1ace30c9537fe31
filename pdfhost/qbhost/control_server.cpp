// The control window's thread. It never waits for the UI thread: what it cannot answer it hands
// back to the client, so that it stops at once when the host ends.
#include "qbhost/control.h"

#include "platform/window.h"

#include <future>
#include <thread>

namespace qbhost {
namespace {

// These are set by the ControlServer constructor before the thread starts and read by the window
// procedure on that thread.
const PluginLoader* gLoader = nullptr;
HWND gMainWindow = nullptr;

// Runs on the control thread, so each request is served with onUiThread false and wParam as the
// client pid.
qb::LRESULT controlWindowProc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam) {
    switch (message) {
    case kMsgControlStop:
        // Ending the message loop lets the thread destroy the window and return, so the
        // destructor's join finishes.
        qb::PostQuitMessage(0);
        return 1;
    case kMsgHostControl: {
        bool quit = false;
        switch (ServeControlRequest(wParam, *gLoader, gMainWindow, false, &quit)) {
        case ControlServed::Answered:
            return 1;
        case ControlServed::ForUiThread:
            // The client then sends the same pid to the main window, which reads the request file
            // that was left unread.
            return kAskMainWindow;
        case ControlServed::NoRequest:
            return 0;
        }
        return 0;
    }
    default:
        return qb::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace

// window stays null when registration or window creation fails, and the destructor then posts
// nothing.
struct ControlServer::Thread {
    HWND window = nullptr;
    std::thread thread;
};

ControlServer::ControlServer(const PluginLoader& loader, QbWindow* mainWindow)
    : thread_(std::make_unique<Thread>()) {
    gLoader = &loader;
    gMainWindow = mainWindow;
    qb::WNDCLASS windowClass;
    windowClass.lpfnWndProc = &controlWindowProc;
    windowClass.lpszClassName = kControlWindowClass;
    if (!qb::RegisterClass(windowClass))
        return;
    // The constructor blocks on this future until the thread has tried to create its window, so
    // the handle the destructor posts to is known.
    std::promise<HWND> created;
    std::future<HWND> window = created.get_future();
    thread_->thread = std::thread([created = std::move(created)]() mutable {
        HWND hwnd = qb::CreateWindowEx(0, kControlWindowClass, "Quillboard PDF Host control", 0, 0,
                                       0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        // The value is set before the null check, so a failed creation still releases the waiting
        // constructor.
        created.set_value(hwnd);
        if (hwnd == nullptr)
            return;
        qb::RunMessageLoop();
        qb::DestroyWindow(hwnd);
    });
    thread_->window = window.get();
}

// Posting to the control window stops its loop, and join then waits for the window to be destroyed
// before the class is unregistered.
ControlServer::~ControlServer() {
    if (thread_->window != nullptr)
        qb::PostMessage(thread_->window, kMsgControlStop, 0, 0);
    if (thread_->thread.joinable())
        thread_->thread.join();
    qb::UnregisterClass(kControlWindowClass);
}

} // namespace qbhost
