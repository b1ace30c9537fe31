#include "commands/path_arguments.h"

#include "resources/string_table.h"

#include <sys/stat.h>

namespace qbsupport {

bool SameExistingFile(const char* a, const char* b) {
    struct stat sa {
    }, sb{};
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

const char* RefusePaths(const CommandEntry& entry, const ArgumentFields& fields) {
    constexpr std::size_t kFieldBits = 32;
    for (std::size_t i = 0; i < kFieldBits; ++i)
        if ((entry.pathFields >> i & 1u) != 0 && fields.text(i)[0] != '/')
            return LoadResourceText(kStrRelativePath);
    if (entry.outputField < 0)
        return nullptr;
    const char* output = fields.text(static_cast<std::size_t>(entry.outputField));
    for (std::size_t i = 0; i < kFieldBits; ++i)
        if ((entry.pathFields >> i & 1u) != 0 && i != static_cast<std::size_t>(entry.outputField) &&
            SameExistingFile(fields.text(i), output))
            return LoadResourceText(kStrOutputIsInput);
    return nullptr;
}

} // namespace qbsupport
