/*
 * Finds *.api files in a folder and loads each as a module, taking it through PlugInMain, setup
 * and the handshake. It then runs table export, table import and init across all freshly loaded
 * plug-ins in three separate passes. Every call into plug-in code goes through callPlugin, so a
 * throw counts as refusal. A plug-in that fails any step is unloaded and erased, and one report
 * per file is logged and kept.
 */
#include "loader/plugin_loader.h"

#include "core/atoms.h"
#include "core/tables.h"
#include "ui/viewer_state.h"

#include "platform/file_io.h"

#include <algorithm>
#include <dirent.h>
#include <exception>
#include <filesystem>

namespace qbhost {
namespace {

using namespace qbapi;

// Answers bare names, sorted so that load order follows the file name; a folder that cannot be
// opened gives an empty list. A file named only .api is skipped, because the name must be longer
// than the suffix.
std::vector<std::string> apiFiles(const std::string& folder) {
    std::vector<std::string> files;
    qb::DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return files;
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".api") == 0)
            files.push_back(name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Plug-in code must not throw into the host; anything it throws counts as a refusal.
template <class F> bool callPlugin(F&& f) {
    try {
        return f();
    } catch (...) {
        return false;
    }
}

} // namespace

PluginLoader::~PluginLoader() {
    unloadAll();
}

std::unique_ptr<ExtensionRec>
PluginLoader::handshake(const std::string& folder, const std::string& file, std::string& reason) {
    auto extension = std::make_unique<ExtensionRec>();
    extension->file = file;
    std::string error;
    extension->module = qb::Module::Load(folder + "/" + file, &error);
    if (!extension->module) {
        reason = "cannot be loaded: " + error;
        return nullptr;
    }
    auto main = extension->module->SymbolAs<PlugInMainProc>(kPlugInMainName);
    if (main == nullptr) {
        reason = "has no PlugInMain";
        return nullptr;
    }
    ASUns32 version = 0;
    SetupProc setup = nullptr;
    PlatformData platform{mainWindow_, extension->module->Symbol(kPlugInMainName)};
    // A false answer, a throw, or a null setup procedure all count as refusal.
    if (!callPlugin([&] { return main(kHandshakeVersion, &version, &setup, &platform); }) ||
        setup == nullptr) {
        reason = "refused in PlugInMain";
        return nullptr;
    }
    SetupData data{kSetupDataVersion, extension.get(), &CoreTableInstance(), nullptr};
    if (!callPlugin([&] { return setup(version, &data); }) || data.handshake == nullptr) {
        reason = "refused in setup";
        return nullptr;
    }
    // The record starts with its size and empty entries; the plug-in fills in its name and the
    // callbacks that loadFolder and unload call later.
    extension->handshake =
        HandshakeData{sizeof(HandshakeData), kNullAtom, nullptr, nullptr, nullptr, nullptr};
    if (!callPlugin([&] { return data.handshake(kHandshakeVersion, &extension->handshake); })) {
        reason = "refused the handshake";
        // It may have made objects before refusing: let it free them.
        unload(*extension);
        return nullptr;
    }
    return extension;
}

std::vector<PluginReport> PluginLoader::loadFolder(const std::string& folder) {
    std::vector<PluginReport> reports;
    std::vector<std::size_t> fresh;
    for (const std::string& file : apiFiles(folder)) {
        PluginReport report{file, "", false, ""};
        if (auto extension = handshake(folder, file, report.reason)) {
            const char* name = AtomGetString(extension->handshake.extensionName);
            report.name = name ? name : "";
            loaded_.push_back(std::move(extension));
            fresh.push_back(reports.size());
        }
        reports.push_back(report);
    }
    // Tables are exported and imported, then initialisation follows, each step once every
    // plug-in has shaken hands.
    std::size_t first = loaded_.size() - fresh.size();
    // A callback the plug-in left null counts as success.
    auto step = [](ASBool (*proc)()) {
        return proc == nullptr || callPlugin([&] { return proc(); });
    };
    std::vector<bool> ready(fresh.size(), true);
    for (std::size_t i = 0; i < fresh.size(); ++i)
        ready[i] = step(loaded_[first + i]->handshake.exportTables);
    // Import runs only where export succeeded, and only after every fresh plug-in has exported.
    for (std::size_t i = 0; i < fresh.size(); ++i)
        ready[i] = ready[i] && step(loaded_[first + i]->handshake.importReplaceAndRegister);
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        ExtensionRec& extension = *loaded_[first + i];
        PluginReport& report = reports[fresh[i]];
        if (!ready[i]) {
            report.reason = "failed to register its tables";
        } else if (step(extension.handshake.init)) {
            extension.initialised = true;
            report.loaded = true;
        } else {
            report.reason = "failed to initialise";
        }
    }
    // Refused plug-ins go now, their menus and notifications with them.
    for (auto it = loaded_.begin(); it != loaded_.end();) {
        if (!(*it)->initialised) {
            unload(**it);
            it = loaded_.erase(it);
        } else {
            ++it;
        }
    }
    for (const PluginReport& r : reports)
        HostLog(r.loaded ? "loaded plug-in " + r.file + " (" + r.name + ")"
                         : "plug-in " + r.file + " not loaded: " + r.reason);
    reports_.insert(reports_.end(), reports.begin(), reports.end());
    return reports;
}

void PluginLoader::unload(ExtensionRec& extension) {
    if (UnloadProc proc = extension.handshake.unload)
        callPlugin([&] { return proc(); });
    // Clearing the callback means a second unload of the same record skips it.
    extension.handshake.unload = nullptr;
    // Nothing of its code may be called once it is gone.
    std::error_code ec;
    // The error_code overload keeps a failing path lookup from throwing.
    std::string path =
        extension.module ? std::filesystem::weakly_canonical(extension.module->path(), ec).string()
                         : std::string();
    Viewer().forgetExtension(&extension, path);
    // The module is released last, after the viewer has dropped what referred to this extension.
    extension.module.reset();
}

void PluginLoader::unloadAll() {
    // Works from the back, so plug-ins unload in reverse load order.
    while (!loaded_.empty()) {
        unload(*loaded_.back());
        loaded_.pop_back();
    }
}

} // namespace qbhost
