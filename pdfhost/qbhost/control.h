// The control verbs of a running host (qbhost ctl). Requests and replies travel as small files
// in the runtime dir; the message that announces a request carries only the client's pid.
#pragma once

#include <string>
#include <vector>

struct QbWindow;

namespace qbhost {

class PluginLoader;

constexpr unsigned kMsgHostQuit = 0x0400 + 1;    // WM_USER + 1
constexpr unsigned kMsgHostControl = 0x0400 + 2; // WM_USER + 2, wParam = client pid
constexpr const char* kHostWindowClass = "QbHostMainWindow";
constexpr const char* kControlSubdir = "qbhost-ctl";

struct ControlReply {
    bool ok = true;
    std::string text;
    bool quit = false; // the host should leave its loop after replying
};

// Carries out one verb on the UI thread.
ControlReply RunControlVerb(const std::vector<std::string>& args, const PluginLoader& loader,
                            QbWindow* mainWindow);

// Host side: reads <dir>/<pid>.req, runs it, writes <dir>/<pid>.resp. False when there is no
// readable request.
bool ServeControlRequest(unsigned long pid, const PluginLoader& loader, QbWindow* mainWindow,
                         bool* quit);

// Client side: qbhost ctl [--runtime-dir D] VERB [ARGS]; returns the exit status.
int RunControlClient(const std::vector<std::string>& args);

} // namespace qbhost
