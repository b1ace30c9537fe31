// The control verbs of a running host (qbhost ctl). Requests and replies travel as small files
// in the runtime dir; the message that announces a request carries only the client's pid.
//
// A control window owned by a thread of its own takes every request first and answers the verbs
// that touch no viewer state (ping, plugins), so that they are answered while a command keeps the
// UI thread busy; it sends the client on to the main window for the others.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct QbWindow;

namespace qbhost {

class PluginLoader;

constexpr unsigned kMsgHostQuit = 0x0400 + 1;    // WM_USER + 1
constexpr unsigned kMsgHostControl = 0x0400 + 2; // WM_USER + 2, wParam = client pid
constexpr unsigned kMsgControlStop = 0x0400 + 3; // WM_USER + 3, to the control window
constexpr unsigned kMsgHostSweep = 0x0400 + 5;   // WM_USER + 5: drop documents kept too long
constexpr const char* kHostWindowClass = "QbHostMainWindow";
constexpr const char* kControlWindowClass = "QbHostControl";
constexpr const char* kControlSubdir = "qbhost-ctl";

// What the control window answers (beside 1, served, and 0, no readable request): the verb runs
// on the UI thread, send the request to the main window.
constexpr long kAskMainWindow = 2;

// Exit codes, the same as qbcall's and plexi's.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the operation failed (a verb the host could not carry out)
constexpr int kExitRefused = 2; // no host answered, or the runtime dir cannot be used
constexpr int kExitUsage = 3;

constexpr const char* kHostUsage =
    "usage: qbhost [--plugins DIR] [--runtime-dir D] [--settings FILE] [--window | --headless]\n"
    "       qbhost ctl [--runtime-dir D] VERB [ARGS]\n"
    "Runs the PDF host with the plug-ins of DIR (default: ../plugins beside the program) until\n"
    "`qbhost ctl quit`, SIGTERM or SIGINT; a window when asked (--window) or when there is a\n"
    "display, none with --headless. The runtime dir defaults to $QB_RUNTIME_DIR, then\n"
    "$XDG_RUNTIME_DIR/quillboard, then /tmp/quillboard-<uid>. The settings file (read when a\n"
    "plug-in asks, e.g. [Import] TextLayer=eng+jpn, and every 15 s for [Cache]) defaults to\n"
    "$QB_HOST_SETTINGS, then $XDG_CONFIG_HOME/quillboard/qbhost.ini, then\n"
    "~/.config/quillboard/qbhost.ini.\n"
    "ctl verbs: ping, plugins, menus, menu NAME, alerts, modal on|off,\n"
    "           window show|hide|state, open PATH, docs, activate N, close N,\n"
    "           prints, quit\n"
    "Exit: 0 success, 1 the operation failed, 2 the request was refused or nothing answered\n"
    "(no host running), 3 usage.\n"
    "examples: qbhost --plugins build/plugins &\n"
    "          qbhost ctl plugins\n"
    "          qbhost ctl quit\n";

struct ControlReply {
    bool ok = true;
    std::string text;
    bool quit = false; // the host should leave its loop after replying
};

// Carries out one verb on the UI thread.
ControlReply RunControlVerb(const std::vector<std::string>& args, const PluginLoader& loader,
                            QbWindow* mainWindow);
// True for the verbs that any thread may carry out: they read nothing that changes after start.
bool RunsOffUiThread(const std::vector<std::string>& args);

enum class ControlServed { Answered, ForUiThread, NoRequest };

// Host side: reads <dir>/<pid>.req, runs it, writes <dir>/<pid>.resp. Off the UI thread, a verb
// that needs it is left alone (ForUiThread).
ControlServed ServeControlRequest(unsigned long pid, const PluginLoader& loader,
                                  QbWindow* mainWindow, bool onUiThread, bool* quit);

// The control window and its thread, from construction (after the plug-ins are loaded) until
// destruction (before they are unloaded).
class ControlServer {
public:
    ControlServer(const PluginLoader& loader, QbWindow* mainWindow);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

private:
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

// Client side: qbhost ctl [--runtime-dir D] VERB [ARGS]; returns the exit status.
int RunControlClient(const std::vector<std::string>& args);

} // namespace qbhost
