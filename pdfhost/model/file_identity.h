// What tells one state of a file from another: a file replaced, rewritten or touched differs in
// at least one of these.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace qbhost {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};

    bool operator==(const FileIdentity& other) const;
    bool operator!=(const FileIdentity& other) const { return !(*this == other); }
    // The identity as text, for keys outside the host's model (the renderer's).
    std::string text() const;
};

FileIdentity IdentityOf(const struct stat& st);

} // namespace qbhost
