/*
 * Opens a call area file in the runtime directory's "mappings" subdirectory and reads and writes
 * it by offset with pread and pwrite. Open refuses symlinks, files that are not regular and files
 * owned by another user. Write takes the size the caller expects and stops while the file's size
 * differs, so it never extends a file that was truncated under it.
 */
#include "channel/call_area_file.h"

#include "platform/runtime_dir.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qbsupport {

CallAreaFile CallAreaFile::Open(const char* name) {
    qb::RuntimeDirResult dir = qb::EnsureRuntimeSubdir("mappings");
    if (!dir.ok())
        return CallAreaFile(-1);
    std::string path = dir.path + "/" + name;
    // O_NOFOLLOW makes the open fail when the last part of the path is a symlink.
    CallAreaFile file(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    // A failed open is not rejected here; its invalid result is returned as it is.
    if (file && (fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()))
        return CallAreaFile(-1);
    return file;
}

std::size_t CallAreaFile::Size() const {
    struct stat st {};
    // A missing descriptor or a failed fstat reads as size 0.
    if (!fd_ || fstat(fd_.get(), &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<std::size_t>(st.st_size);
}

bool CallAreaFile::Read(std::size_t offset, void* data, std::size_t bytes) const {
    auto* out = static_cast<char*>(data);
    while (bytes > 0) {
        ssize_t n = pread(fd_.get(), out, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 means the file ended before all the bytes arrived, for example because it
        // shrank.
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<std::size_t>(n);
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

bool CallAreaFile::Write(std::size_t offset, const void* data, std::size_t bytes,
                         std::size_t expectedSize) const {
    // The bounds are checked without overflow: with expectedSize 100, offset 90 and 20 bytes, 20 >
    // 10 is rejected.
    if (offset > expectedSize || bytes > expectedSize - offset)
        return false;
    const auto* in = static_cast<const char*>(data);
    while (bytes > 0) {
        // Checked before every write: one past the end would grow the file again.
        if (Size() != expectedSize)
            return false;
        ssize_t n = pwrite(fd_.get(), in, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        in += n;
        offset += static_cast<std::size_t>(n);
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace qbsupport
