// Loads plug-ins (*.api shared objects) and takes them through the handshake: PlugInMain,
// setup, handshake, then initialisation once all are handshaken; unloads them at exit.
#pragma once

#include "pdfhost/api/plugin_entry.h"
#include "platform/module.h"

struct QbWindow;

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct qbapi::ExtensionRec {
    std::string file; // file name within the plug-in folder
    std::optional<qb::Module> module;
    qbapi::HandshakeData handshake{};
    bool initialised = false;
};

namespace qbhost {

struct PluginReport {
    std::string file;
    std::string name; // the extension name the plug-in registered
    bool loaded = false;
    std::string reason; // why it was refused
};

class PluginLoader {
public:
    explicit PluginLoader(QbWindow* mainWindow) : mainWindow_(mainWindow) {}
    ~PluginLoader(); // unloads what is still loaded
    PluginLoader(const PluginLoader&) = delete;
    PluginLoader& operator=(const PluginLoader&) = delete;

    // Loads every *.api in folder, in name order; returns one report per file.
    std::vector<PluginReport> loadFolder(const std::string& folder);
    // Runs unload callbacks in reverse load order and unloads the modules.
    void unloadAll();
    const std::vector<PluginReport>& reports() const { return reports_; }

private:
    // Up to the handshake; nullptr (and a reason) when the plug-in refuses.
    std::unique_ptr<qbapi::ExtensionRec> handshake(const std::string& folder,
                                                   const std::string& file, std::string& reason);
    void unload(qbapi::ExtensionRec& extension);

    QbWindow* mainWindow_;
    std::vector<std::unique_ptr<qbapi::ExtensionRec>> loaded_;
    std::vector<PluginReport> reports_;
};

} // namespace qbhost
