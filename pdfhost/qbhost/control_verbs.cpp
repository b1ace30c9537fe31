#include "loader/plugin_loader.h"
#include "qbhost/control.h"
#include "ui/viewer_state.h"

#include "platform/window.h"

namespace qbhost {
namespace {

using namespace qbapi;

ControlReply fail(const std::string& text) {
    return ControlReply{false, text, false};
}

ControlReply listPlugins(const PluginLoader& loader) {
    ControlReply reply;
    for (const PluginReport& r : loader.reports())
        reply.text += r.file + "\t" + (r.name.empty() ? "-" : r.name) + "\t" +
                      (r.loaded ? "loaded" : "refused: " + r.reason) + "\n";
    return reply;
}

ControlReply runMenuItem(const std::string& name) {
    AVMenuItem item = Viewer().findItem(name);
    if (item == nullptr)
        return fail("no menu item " + name);
    // The plug-in's procedures are called through plain pointers: nothing of theirs may unwind
    // into the control loop.
    try {
        bool enabled = item->enabled ? item->enabled(item->enabledData) : item->execute != nullptr;
        if (!enabled)
            return fail("menu item " + name + " is disabled");
        item->execute(item->executeData);
    } catch (...) {
        return fail("menu item " + name + " failed");
    }
    return ControlReply{};
}

ControlReply takeAlerts() {
    ControlReply reply;
    for (const Alert& a : Viewer().alerts())
        reply.text += std::string(AlertIconName(a.icon)) + "\t" + a.message + "\n";
    Viewer().alerts().clear();
    return reply;
}

ControlReply window(const std::string& what, QbWindow* mainWindow) {
    if (what == "show" || what == "hide") {
        qb::ShowWindow(mainWindow, what == "show" ? qb::SW_SHOW : qb::SW_HIDE);
        return ControlReply{};
    }
    if (what == "state")
        return ControlReply{true, qb::IsWindowVisible(mainWindow) ? "visible\n" : "hidden\n",
                            false};
    return fail("usage: window show|hide|state");
}

} // namespace

bool RunsOffUiThread(const std::vector<std::string>& args) {
    return args.size() == 1 && (args[0] == "ping" || args[0] == "plugins");
}

ControlReply RunControlVerb(const std::vector<std::string>& args, const PluginLoader& loader,
                            QbWindow* mainWindow) {
    if (args.empty())
        return fail("no verb");
    const std::string& verb = args[0];
    std::size_t n = args.size();
    if (verb == "ping" && n == 1)
        return ControlReply{true, "pong\n", false};
    if (verb == "plugins" && n == 1)
        return listPlugins(loader);
    if (verb == "menus" && n == 1)
        return ControlReply{true, Viewer().describeMenus(), false};
    if (verb == "menu" && n == 2)
        return runMenuItem(args[1]);
    if (verb == "alerts" && n == 1)
        return takeAlerts();
    if (verb == "modal" && n == 2 && (args[1] == "on" || args[1] == "off")) {
        Viewer().modal = args[1] == "on";
        return ControlReply{};
    }
    if (verb == "window" && n == 2)
        return window(args[1], mainWindow);
    if (verb == "quit" && n == 1)
        return ControlReply{true, "", true};
    return fail("unknown verb or wrong arguments: " + verb);
}

} // namespace qbhost
