// The host owner's settings file: a profile (.ini) file that the host reads whenever a plug-in
// asks for a setting, so that an edit takes effect at the next call without a restart.
#pragma once

#include <optional>
#include <string>

namespace qbhost {

// `--settings FILE`, else $QB_HOST_SETTINGS, else $XDG_CONFIG_HOME/quillboard/qbhost.ini, else
// ~/.config/quillboard/qbhost.ini; empty when none of them can be named.
std::string DefaultHostSettingsPath();
void SetHostSettingsPath(std::string path);
const std::string& HostSettingsPath();

// The value of key in section, read from the file now; empty when the file, the section or the
// key is missing.
std::optional<std::string> ReadHostSetting(const char* section, const char* key);

} // namespace qbhost
