// What tells one state of a file from another: a file replaced, rewritten or touched differs in
// at least one of these (a rewrite, or a copy that restores the modification time, still moves
// the change time on).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace qb {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};

    static FileIdentity Of(const struct stat& st);
    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    // The identity as text, for keys kept as strings.
    std::string text() const;
};

} // namespace qb
