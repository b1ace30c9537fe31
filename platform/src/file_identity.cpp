/*
 * Captures a file's device, inode, size and modification and change times from stat, so that a
 * later stat can tell whether the file was replaced or touched. Equality compares every field down
 * to the nanosecond, and text() joins them with colons.
 */
#include "platform/file_identity.h"

namespace qb {

FileIdentity FileIdentity::Of(const struct stat& st) {
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    id.changed = st.st_ctim;
    return id;
}

bool FileIdentity::operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

std::string FileIdentity::text() const {
    return std::to_string(device) + ':' + std::to_string(inode) + ':' + std::to_string(size) + ':' +
           std::to_string(modified.tv_sec) + '.' + std::to_string(modified.tv_nsec) + ':' +
           std::to_string(changed.tv_sec) + '.' + std::to_string(changed.tv_nsec);
}

} // namespace qb
