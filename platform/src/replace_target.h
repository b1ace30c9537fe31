// Where a replacement goes: the file at the end of a link chain, and whether we may write it.
#pragma once

#include <string>
#include <sys/stat.h>

namespace qb {

struct ReplaceTarget {
    std::string folder; // absolute, without symbolic links
    std::string name;
    bool exists = false;
    struct stat status {}; // of the file, when it exists
    std::string path() const { return folder == "/" ? "/" + name : folder + "/" + name; }
};

// Follows the links from `path` to the file they end at (which need not exist yet); 0 or an
// errno value. A folder gives EISDIR, another file that is not a regular file EINVAL.
int ResolveReplaceTarget(const std::string& path, ReplaceTarget& target);

// 0 when we may replace the existing target, kReplaceReadOnly when its permissions (or the file
// system) forbid writing it, or another errno value.
int CheckTargetWritable(const ReplaceTarget& target);

} // namespace qb
