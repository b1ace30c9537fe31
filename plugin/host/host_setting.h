// The host owner's settings as the plug-in reads them: fresh from the host at each call.
#pragma once

#include <optional>
#include <string>

namespace qbsupport {

// The value of key in section of the host's settings file; nullopt when it is not set, when the
// host offers no settings or when asking raised an error.
std::optional<std::string> HostSetting(const char* section, const char* key);

} // namespace qbsupport
