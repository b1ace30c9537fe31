/*
 * Carries out each ctl verb. RunControlVerb picks a helper by verb name and exact argument count.
 * The helpers read or change the viewer through Viewer() and ViewerDocs() and return a
 * ControlReply whose text lines end in newlines. RunsOffUiThread names the two verbs that touch no
 * viewer state: ping and plugins, which reads only the loader's reports. The alerts and prints
 * verbs empty the lists they report, so each entry is returned once.
 */
#include "loader/plugin_loader.h"
#include "qbhost/control.h"
#include "ui/viewer_documents.h"
#include "ui/viewer_state.h"

#include "core/error_text.h"

#include "platform/window.h"

#include <cstdlib>

namespace qbhost {
namespace {

using namespace qbapi;

ControlReply fail(const std::string& text) {
    return ControlReply{false, text, false};
}

// Writes one tab-separated line per report: the file, the name or "-", then "loaded" or "refused:
// " with the reason.
ControlReply listPlugins(const PluginLoader& loader) {
    ControlReply reply;
    for (const PluginReport& r : loader.reports())
        reply.text += r.file + "\t" + (r.name.empty() ? "-" : r.name) + "\t" +
                      (r.loaded ? "loaded" : "refused: " + r.reason) + "\n";
    return reply;
}

ControlReply runMenuItem(const std::string& name) {
    // runItem returns an empty string on success and the problem text otherwise.
    std::string problem = Viewer().runItem(name);
    return problem.empty() ? ControlReply{} : fail(problem);
}

ControlReply takeAlerts() {
    ControlReply reply;
    for (const Alert& a : Viewer().alerts())
        reply.text += std::string(AlertIconName(a.icon)) + "\t" + a.message + "\n";
    // The alerts are cleared once listed, so the next call reports only new ones.
    Viewer().alerts().clear();
    return reply;
}

ControlReply window(const std::string& what, QbWindow* mainWindow) {
    if (what == "show" || what == "hide") {
        // Both show and hide succeed without a check of whether the window changed.
        qb::ShowWindow(mainWindow, what == "show" ? qb::SW_SHOW : qb::SW_HIDE);
        return ControlReply{};
    }
    if (what == "state")
        return ControlReply{true, qb::IsWindowVisible(mainWindow) ? "visible\n" : "hidden\n",
                            false};
    return fail("usage: window show|hide|state");
}

ControlReply openDocument(const std::string& path) {
    try {
        AVDoc doc = ViewerDocs().open(path, nullptr);
        // The reply is the document's number, which activate and close take.
        return ControlReply{true, std::to_string(doc->number) + "\n", false};
    } catch (const HostError& e) {
        // Only HostError is turned into a failed reply; its code is given as UTF-8 text.
        return fail(path + ": " + ErrorTextUtf8(e.code()));
    }
}

// The document a verb names by its number in `docs`.
AVDoc numberedDocument(const std::string& text) {
    char* end = nullptr;
    long number = std::strtol(text.c_str(), &end, 10);
    // "3" gives 3. "3x" is refused because end points at 'x', and "0" and negative numbers are
    // refused. The upper bound keeps the cast to int in range.
    if (text.empty() || *end != '\0' || number <= 0 || number > 1000000)
        return nullptr;
    return ViewerDocs().byNumber(static_cast<int>(number));
}

ControlReply documentVerb(const std::string& verb, const std::string& number) {
    AVDoc doc = numberedDocument(number);
    if (doc == nullptr)
        return fail("no open document " + number + " (see qbhost ctl docs)");
    // The caller passes only activate or close, so any other verb means close.
    if (verb == "activate")
        ViewerDocs().activate(doc);
    else
        ViewerDocs().close(doc);
    return ControlReply{};
}

ControlReply takePrints() {
    ControlReply reply;
    // takePrints hands the records over, so each print is reported once.
    for (const PrintRecord& p : ViewerDocs().takePrints())
        reply.text += std::to_string(p.number) + "\t" + p.path + "\t" +
                      (p.windowShown ? "window shown" : "window hidden") + "\n";
    return reply;
}

} // namespace

bool RunsOffUiThread(const std::vector<std::string>& args) {
    // A verb with arguments, even one of these names, is left to the UI thread.
    return args.size() == 1 && (args[0] == "ping" || args[0] == "plugins");
}

ControlReply RunControlVerb(const std::vector<std::string>& args, const PluginLoader& loader,
                            QbWindow* mainWindow) {
    if (args.empty())
        return fail("no verb");
    const std::string& verb = args[0];
    std::size_t n = args.size();
    // Each verb is matched together with its exact argument count, so a wrong count falls through
    // to the final failure.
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
    if (verb == "open" && n == 2)
        return openDocument(args[1]);
    if (verb == "docs" && n == 1)
        return ControlReply{true, ViewerDocs().describe(), false};
    if ((verb == "activate" || verb == "close") && n == 2)
        return documentVerb(verb, args[1]);
    if (verb == "prints" && n == 1)
        return takePrints();
    // Quitting happens only after the reply is returned, since the caller writes the reply and
    // then acts on quit.
    if (verb == "quit" && n == 1)
        return ControlReply{true, "", true};
    return fail("unknown verb or wrong arguments: " + verb);
}

} // namespace qbhost
