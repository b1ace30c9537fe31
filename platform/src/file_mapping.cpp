/*
 * Keeps named files shared between processes of one user in the `mappings` runtime subdirectory.
 * Create makes or takes over a file, sets its size and removes the name again on Close; Open
 * attaches to an existing file and never removes it. Map maps the whole file shared and
 * read-write. A FileMapping owns its descriptor and is movable, and the moved-from object keeps no
 * name to remove.
 */
#include "platform/file_mapping.h"

#include "platform/runtime_dir.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qb {
namespace {

void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

// Returns an empty path on a bad name or on a runtime directory that could not be made. Callers
// test for the empty path, and the error is already set.
std::string MappingPath(const std::string& name, std::string* error) {
    if (!FileMapping::IsValidName(name)) {
        SetError(error, "mapping name \"" + name + "\" is not valid");
        return {};
    }
    RuntimeDirResult dir = EnsureRuntimeSubdir("mappings");
    if (!dir.ok()) {
        SetError(error, dir.error);
        return {};
    }
    return dir.path + "/" + name;
}

// Only a regular file of ours may back a mapping.
bool CheckFile(int fd, const std::string& path, struct stat* st, std::string* error) {
    if (fstat(fd, st) != 0) {
        SetError(error, path + ": " + std::strerror(errno));
        return false;
    }
    // Refuses devices, directories and files owned by another user, so a name placed in the
    // directory by someone else is not used.
    if (!S_ISREG(st->st_mode) || st->st_uid != geteuid()) {
        SetError(error, path + " is not a mapping of this user");
        return false;
    }
    return true;
}

} // namespace

bool FileMapping::IsValidName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

FileMapping::FileMapping(FileMapping&& other) noexcept
    : fd_(std::move(other.fd_)), removeOnClose_(std::move(other.removeOnClose_)),
      device_(other.device_), inode_(other.inode_) {
    other.removeOnClose_.clear();
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        // Closes first, so a name this object created is removed before it takes over another.
        Close();
        fd_ = std::move(other.fd_);
        removeOnClose_ = std::move(other.removeOnClose_);
        other.removeOnClose_.clear();
        device_ = other.device_;
        inode_ = other.inode_;
    }
    return *this;
}

FileMapping::~FileMapping() {
    Close();
}

void FileMapping::Close() {
    if (!fd_)
        return;
    if (!removeOnClose_.empty()) {
        // Remove the name only while it still names our file, not a successor's.
        struct stat st {};
        // If the name was removed and made again meanwhile, the inode differs and the new file is
        // left alone.
        if (stat(removeOnClose_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
            unlink(removeOnClose_.c_str());
        removeOnClose_.clear();
    }
    fd_.close();
}

FileMapping FileMapping::Create(const std::string& name, std::size_t size, std::string* error) {
    FileMapping mapping;
    std::string path = MappingPath(name, error);
    if (path.empty())
        return mapping;
    // O_NOFOLLOW refuses a symlink at the name. Without O_EXCL an existing file is opened and
    // resized, and from then on this object's Close removes it.
    mapping.fd_.reset(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!mapping.fd_) {
        SetError(error, path + ": " + std::strerror(errno));
        return mapping;
    }
    int fd = mapping.fd_.get();
    struct stat st {};
    if (!CheckFile(fd, path, &st, error)) {
        mapping.Close();
        return mapping;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        SetError(error, path + ": " + std::strerror(errno));
        mapping.Close();
        return mapping;
    }
    mapping.removeOnClose_ = path;
    mapping.device_ = st.st_dev;
    mapping.inode_ = st.st_ino;
    return mapping;
}

FileMapping FileMapping::Open(const std::string& name, std::string* error) {
    FileMapping mapping;
    std::string path = MappingPath(name, error);
    if (path.empty())
        return mapping;
    mapping.fd_.reset(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
    if (!mapping.fd_) {
        SetError(error, path + ": " + std::strerror(errno));
        return mapping;
    }
    struct stat st {};
    if (!CheckFile(mapping.fd_.get(), path, &st, error))
        mapping.Close();
    return mapping;
}

// Read from fstat on each call, so a resize by another holder shows. Gives 0 when the mapping is
// closed or fstat fails.
std::size_t FileMapping::size() const {
    struct stat st {};
    if (!fd_ || fstat(fd_.get(), &st) != 0)
        return 0;
    return static_cast<std::size_t>(st.st_size);
}

MappedView FileMapping::Map(std::string* error) const {
    std::size_t bytes = size();
    // mmap cannot map zero bytes, so an empty file is an error here.
    if (!fd_ || bytes == 0) {
        SetError(error, "mapping is closed or empty");
        return {};
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), 0);
    if (data == MAP_FAILED) {
        SetError(error, std::string("mmap: ") + std::strerror(errno));
        return {};
    }
    return MappedView(data, bytes);
}

} // namespace qb
