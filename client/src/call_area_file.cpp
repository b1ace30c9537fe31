/*
 * Keeps the shared call area as a named, memory-mapped file in the runtime dir's mappings folder.
 * It remembers the file's device and inode, so later checks act only on the file this object made.
 */
#include "client/call_area_file.h"

#include "platform/runtime_dir.h"
#include "platform/temp_file.h"
#include "protocol/call_area.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qbclient {
namespace {

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

} // namespace

bool CallAreaFile::Create(std::size_t size, std::string* error) {
    Close();
    // Named mappings are files in the runtime dir's "mappings" folder (platform/file_mapping.h).
    qb::RuntimeDirResult dir = qb::EnsureRuntimeSubdir("mappings");
    if (!dir.ok()) {
        *error = dir.error;
        return false;
    }
    std::string path = dir.path + "/" + qbprotocol::kCallAreaName;
    std::optional<qb::TempFile> temp =
        qb::TempFile::Create(std::string(".") + qbprotocol::kCallAreaName + ".", dir.path);
    if (!temp) {
        *error = SystemError(dir.path);
        return false;
    }
    struct stat st {};
    // ftruncate sizes the file without writing to it, and fstat records the identity that the name
    // is checked against later.
    if (size == 0 || ftruncate(temp->fd(), static_cast<off_t>(size)) != 0 ||
        fstat(temp->fd(), &st) != 0) {
        *error = size == 0 ? "the call area cannot be empty" : SystemError(temp->path());
        return false;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, temp->fd(), 0);
    if (data == MAP_FAILED) {
        *error = SystemError("mmap");
        return false;
    }
    // The rename into the fixed name comes last, after the file is fully sized and mapped, so the
    // name never points at a half-made area.
    if (std::rename(temp->path().c_str(), path.c_str()) != 0) {
        *error = SystemError(path);
        munmap(data, size);
        return false;
    }
    temp->Release();
    data_ = static_cast<uint8_t*>(data);
    size_ = size;
    path_ = path;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    return true;
}

bool CallAreaFile::Reuse(std::size_t size) {
    // Clearing a large area costs more than a new file of zero pages.
    constexpr std::size_t kLargestReused = 1 << 20;
    struct stat st {};
    // An area is kept only when it has the same size, is no larger than 1 MiB, and its name still
    // leads to this file at that size. Zeroing it stands in for the zero pages of a fresh file.
    if (!data_ || size != size_ || size > kLargestReused || !stillNamed(&st) ||
        std::size_t(st.st_size) != size_)
        return false;
    std::memset(data_, 0, size_);
    return true;
}

bool CallAreaFile::stillNamed(struct stat* st) const {
    // lstat does not follow a link, so a link put in the file's place never matches the recorded
    // device and inode.
    return !path_.empty() && lstat(path_.c_str(), st) == 0 && st->st_dev == device_ &&
           st->st_ino == inode_;
}

void CallAreaFile::RemoveName() {
    if (path_.empty())
        return;
    // A later caller may have put its own area under the name by now: leave that one alone.
    struct stat st {};
    if (stillNamed(&st))
        unlink(path_.c_str());
    path_.clear();
}

void CallAreaFile::Close() {
    // The name goes first, then the mapping; each step is skipped when there is nothing to undo.
    RemoveName();
    if (data_)
        munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

} // namespace qbclient
