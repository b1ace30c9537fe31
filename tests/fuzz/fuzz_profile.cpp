// Profile (.ini) text: parsed, then every section and key looked up as callers look them up.
#include "platform/profile.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qb::ProfileFile profile = qb::ProfileFile::Parse(text);
    for (const std::string& section : profile.Sections()) {
        if (!profile.HasSection(section))
            __builtin_trap(); // a listed section must be found again
        for (const std::string& key : profile.Keys(section)) {
            if (!profile.GetString(section, key))
                __builtin_trap();
            profile.GetInt(section, key, -1);
        }
    }
    profile.GetInt("Description", "PageCount", -1);
    return 0;
}
