// REGEDIT4 registry text: parsed, then keys and values looked up under each root.
#include "platform/registry.h"

#include <string_view>

// Only text that parses is queried. The lookups' results are dropped, so for any parsed text the
// target asks only that every lookup finishes without a crash or sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<qb::RegistryFile> file = qb::RegistryFile::Parse(text);
    if (!file)
        return 0;
    const qb::RegistryRoot roots[] = {qb::RegistryRoot::ClassesRoot, qb::RegistryRoot::CurrentUser,
                                      qb::RegistryRoot::LocalMachine, qb::RegistryRoot::Users};
    // The same key path and both value names are asked under each of the four roots.
    for (qb::RegistryRoot root : roots) {
        file->HasKey(root, "SOFTWARE\\A");
        file->Value(root, "SOFTWARE\\A", "");
        file->Value(root, "SOFTWARE\\A", "V");
    }
    return 0;
}
