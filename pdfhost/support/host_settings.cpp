/*
 * Locates and reads the host settings file. The path is resolved once, on first use, from
 * QB_HOST_SETTINGS, then XDG_CONFIG_HOME, then HOME, unless SetHostSettingsPath replaces it. Each
 * ReadHostSetting loads the file afresh, so edits show on the next read.
 */
#include "support/host_settings.h"

#include "platform/profile.h"

#include <cstdlib>
#include <utility>

namespace qbhost {
namespace {

std::string& settingsPath() {
    static std::string path = DefaultHostSettingsPath();
    return path;
}

const char* nonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so the next source is tried.
    return value != nullptr && *value != '\0' ? value : nullptr;
}

} // namespace

std::string DefaultHostSettingsPath() {
    if (const char* path = nonEmptyEnv("QB_HOST_SETTINGS"))
        return path;
    if (const char* config = nonEmptyEnv("XDG_CONFIG_HOME"))
        return std::string(config) + "/quillboard/qbhost.ini";
    if (const char* home = nonEmptyEnv("HOME"))
        return std::string(home) + "/.config/quillboard/qbhost.ini";
    // With none set the path is empty, and every ReadHostSetting then returns nothing.
    return {};
}

void SetHostSettingsPath(std::string path) {
    settingsPath() = std::move(path);
}

const std::string& HostSettingsPath() {
    return settingsPath();
}

std::optional<std::string> ReadHostSetting(const char* section, const char* key) {
    if (section == nullptr || key == nullptr || settingsPath().empty())
        return std::nullopt;
    std::optional<qb::ProfileFile> file = qb::ProfileFile::Load(settingsPath());
    if (!file)
        return std::nullopt;
    return file->GetString(section, key);
}

} // namespace qbhost
