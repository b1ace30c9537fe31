/*
 * Reads one host setting into a string, growing the buffer once when the first answer may have
 * been cut off.
 */
#include "host/host_setting.h"

#include "host/host_services.h"

namespace qbsupport {

using namespace qbapi;

std::optional<std::string> HostSetting(const char* section, const char* key) {
    if (Host().support == nullptr || Host().support->getHostSetting == nullptr)
        return std::nullopt;
    // Settings are short; a longer value is read whole on a second try.
    std::string value(256, '\0');
    ASInt32 length = -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ErrorCode code = guarded([&] {
            length = Host().support->getHostSetting(section, key, value.data(),
                                                    static_cast<ASInt32>(value.size()));
        });
        if (code != kErrNone || length < 0)
            return std::nullopt;
        // A length equal to or above the buffer size counts as cut off: length 300 from the
        // 256-byte buffer retries with 301 bytes, and a second cut-off answer gives nullopt.
        if (static_cast<std::size_t>(length) < value.size()) {
            value.resize(static_cast<std::size_t>(length));
            return value;
        }
        value.assign(static_cast<std::size_t>(length) + 1, '\0');
    }
    return std::nullopt;
}

} // namespace qbsupport
