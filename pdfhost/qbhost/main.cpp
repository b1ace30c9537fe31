// qbhost: the PDF host. Loads the plug-ins of its plug-in folder and runs the UI-thread
// message loop until `qbhost ctl quit`, SIGTERM or SIGINT.
#include "core/host_stop.h"
#include "core/tables.h"
#include "loader/plugin_loader.h"
#include "qbhost/control.h"
#include "render/page_draw.h"
#include "support/host_settings.h"
#include "ui/viewer_state.h"
#include "window/viewer_window.h"

#include "platform/module.h"
#include "platform/replace_file.h"
#include "platform/runtime_dir.h"
#include "platform/runtime_tidy.h"
#include "platform/window.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

using namespace qbhost;

PluginLoader* gLoader = nullptr;
ViewerWindow* gWindow = nullptr; // the visible window, when there is one

qb::LRESULT hostWindowProc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam) {
    switch (message) {
    case kMsgHostQuit:
    case qb::WM_CLOSE:
        qb::PostQuitMessage(0);
        return 1;
    case kMsgHostSweep:
        // The UI thread opens and draws the documents, so it is the one to let them go. An edit of
        // the cache's limits in the settings file counts from here on.
        ApplyCacheSettings();
        SweepDocumentCaches();
        return 1;
    case kMsgWindowActions:
        if (gWindow)
            gWindow->runUiActions();
        return 1;
    case kMsgHostControl: {
        bool quit = false;
        bool served = gLoader && ServeControlRequest(wParam, *gLoader, hwnd, true, &quit) ==
                                     ControlServed::Answered;
        if (quit)
            qb::PostMessage(hwnd, kMsgHostQuit, 0, 0);
        return served ? 1 : 0;
    }
    default:
        return qb::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// The signals the watcher takes; blocked in every thread, so they must be blocked before the
// first thread starts.
sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGUSR1);
    return set;
}

// SIGTERM and SIGINT are taken by one thread, which stops the work of a running command (its next
// page, image or save is refused) and asks the UI thread to quit. SIGUSR1 ends that thread when
// the host leaves by itself.
class SignalWatcher {
public:
    explicit SignalWatcher(HWND window) : set_(watchedSignals()) {
        thread_ = std::thread([this, window] {
            int signal = 0;
            while (sigwait(&set_, &signal) == 0) {
                if (signal == SIGUSR1)
                    return;
                RequestHostStop();
                qb::PostMessage(window, kMsgHostQuit, 0, 0);
            }
        });
    }
    ~SignalWatcher() {
        pthread_kill(thread_.native_handle(), SIGUSR1);
        thread_.join();
    }

private:
    sigset_t set_;
    std::thread thread_;
};

// Documents kept open between calls go after an idle time even when no call comes: a thread asks
// the UI thread now and then to sweep them.
class CacheSweeper {
public:
    explicit CacheSweeper(HWND window) {
        thread_ = std::thread([this, window] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!wake_.wait_for(lock, kPeriod, [this] { return stop_; }))
                qb::PostMessage(window, kMsgHostSweep, 0, 0);
        });
    }
    ~CacheSweeper() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

private:
    static constexpr std::chrono::seconds kPeriod{15};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

std::string defaultPluginFolder() {
    std::string self = qb::ModulePathOf(reinterpret_cast<const void*>(&defaultPluginFolder));
    return (std::filesystem::path(self).parent_path() / ".." / "plugins")
        .lexically_normal()
        .string();
}

// The host lives long and handles big blocks over and over: page images (an A4 colour page at 300
// dpi is 26 MB), and qpdf's writer allocates and frees a buffer for every stream it writes. By
// default the C library hands freed memory at the top of the heap back to the system and faults it
// in again, page by page, for the next block. For the whole process, plug-ins included, up to
// 64 MB are kept for reuse instead, and blocks below 32 MB (the most the library allows) come
// from the heap, so a page image freed is reused for the next.
void keepFreedMemoryForReuse() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// Plug-ins that work in parallel run one worker per core. A library they load that starts an
// OpenMP team of its own inside each worker (a text recognition engine does) would put several
// threads on every core and spin them against each other; the team is kept to its caller's
// thread unless the host's owner says otherwise. Read when the library loads, so set before any
// plug-in is.
void keepLibraryThreadTeamsSmall() {
    setenv("OMP_THREAD_LIMIT", "1", 0);
}

// Sockets and control files of processes killed outright stay behind; only dead ones go.
void tidyRuntimeDir() {
    std::vector<std::string> removed = qb::TidyRuntimeDir();
    for (const std::string& name : qb::TidyEndedProcessFiles(kControlSubdir, {".req", ".resp"}))
        removed.push_back(name);
    if (!removed.empty())
        HostLog("removed " + std::to_string(removed.size()) + " files left by ended processes");
}

int usage() {
    std::cerr << kHostUsage;
    return kExitUsage;
}

enum class WindowMode { Auto, Window, Headless };

// A window when asked for, or by default when the session has a display.
bool wantsWindow(WindowMode mode) {
    if (mode != WindowMode::Auto)
        return mode == WindowMode::Window;
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr && *v != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

int runHost(const std::vector<std::string>& args) {
    sigset_t signals = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::string plugins = defaultPluginFolder();
    WindowMode windowMode = WindowMode::Auto;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--plugins" && i + 1 < args.size())
            plugins = args[++i];
        else if (args[i] == "--runtime-dir" && i + 1 < args.size())
            qb::SetRuntimeDir(args[++i]);
        else if (args[i] == "--settings" && i + 1 < args.size())
            SetHostSettingsPath(args[++i]);
        else if (args[i] == "--window")
            windowMode = WindowMode::Window;
        else if (args[i] == "--headless")
            windowMode = WindowMode::Headless;
        else if (args[i] == "--help" || args[i] == "-h")
            return (std::cout << kHostUsage, kExitOk);
        else
            return usage();
    }
    if (std::error_code ec; !std::filesystem::is_directory(plugins, ec)) {
        std::cerr << "qbhost: the plug-in folder " << plugins << " does not exist\n";
        return 1;
    }
    qb::RuntimeDirResult runtime = qb::EnsureRuntimeDir();
    if (!runtime.ok()) {
        std::cerr << "qbhost: " << runtime.error << "\n";
        return kExitFailed;
    }
    keepFreedMemoryForReuse();
    keepLibraryThreadTeamsSmall();
    if (qb::FindWindow(kHostWindowClass, nullptr) != nullptr) {
        std::cerr << "qbhost: a host is already running in " << runtime.path << "\n";
        return kExitFailed;
    }
    qb::WNDCLASS windowClass;
    windowClass.lpfnWndProc = &hostWindowProc;
    windowClass.lpszClassName = kHostWindowClass;
    HWND window = nullptr;
    if (qb::RegisterClass(windowClass))
        window = qb::CreateWindowEx(
            0, kHostWindowClass, "Quillboard PDF Host", qb::WS_OVERLAPPEDWINDOW | qb::WS_VISIBLE,
            qb::CW_USEDEFAULT, qb::CW_USEDEFAULT, 1024, 768, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) {
        std::cerr << "qbhost: cannot create the main window: " << qb::LastWindowError() << "\n";
        return kExitFailed;
    }
    Viewer().mainWindow = window;
    SignalWatcher watcher(window);
    CacheSweeper sweeper(window);
    RegisterHostTables();
    ApplyCacheSettings();
    HostLog("runtime dir " + runtime.path + ", plug-in folder " + plugins);
    if (int stale = qb::RemoveStaleTemporaries())
        HostLog("removed " + std::to_string(stale) + " temporary files left by ended processes");
    tidyRuntimeDir();
    int status = 0;
    {
        PluginLoader loader(window);
        gLoader = &loader;
        loader.loadFolder(plugins);
        std::unique_ptr<ViewerWindow> shown;
        if (wantsWindow(windowMode)) {
            shown = ViewerWindow::Open(window);
            if (!shown && windowMode == WindowMode::Window) {
                std::cerr << "qbhost: --window: no display could be opened\n";
                loader.unloadAll();
                gLoader = nullptr;
                qb::DestroyWindow(window);
                return 1;
            }
        }
        gWindow = shown.get();
        {
            ControlServer control(loader, window);
            bool anyLoaded = std::any_of(loader.reports().begin(), loader.reports().end(),
                                         [](const PluginReport& r) { return r.loaded; });
            HostLog(anyLoaded ? "ready" : "ready, but no plug-in was loaded from " + plugins);
            status = qb::RunMessageLoop();
            HostLog("shutting down");
            ClearDocumentCaches();
        }
        gWindow = nullptr;
        shown.reset();
        loader.unloadAll();
        gLoader = nullptr;
    }
    qb::DestroyWindow(window);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "ctl")
        return RunControlClient(std::vector<std::string>(args.begin() + 1, args.end()));
    return runHost(args);
}
