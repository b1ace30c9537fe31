/*
 * Checks a request's path fields before dispatch: each must start with '/', and the output field
 * must not be the same existing file, by device and inode, as another path field. RefusePaths
 * turns the entry's bit mask into field indexes for RefusePathFields, which returns a refusal text
 * or nullptr.
 */
#include "commands/path_arguments.h"

#include "resources/string_table.h"

#include <sys/stat.h>

namespace qbsupport {

bool SameExistingFile(const char* a, const char* b) {
    struct stat sa {
    }, sb{};
    // Both files must exist; if either stat fails, the paths count as different.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

const char* RefusePathFields(const ArgumentFields& fields, const std::vector<std::size_t>& paths,
                             int32_t output) {
    for (std::size_t i : paths)
        if (fields.text(i)[0] != '/')
            return LoadResourceText(kStrRelativePath);
    // A negative output index skips the same-file check.
    if (output < 0)
        return nullptr;
    const char* written = fields.text(static_cast<std::size_t>(output));
    for (std::size_t i : paths)
        if (i != static_cast<std::size_t>(output) && SameExistingFile(fields.text(i), written))
            return LoadResourceText(kStrOutputIsInput);
    return nullptr;
}

const char* RefusePaths(const CommandEntry& entry, const ArgumentFields& fields) {
    constexpr std::size_t kFieldBits = 32;
    std::vector<std::size_t> paths;
    // Bit i of pathFields marks field i, so mask 0b101 yields fields 0 and 2.
    for (std::size_t i = 0; i < kFieldBits; ++i)
        if ((entry.pathFields >> i & 1u) != 0)
            paths.push_back(i);
    return RefusePathFields(fields, paths, entry.outputField);
}

} // namespace qbsupport
