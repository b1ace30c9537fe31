// The call area as the application creates it. A new area is always a new file, sized and
// mapped under a temporary name and then renamed into place: a host may still be working on
// the area of an earlier caller that died, and that file must never shrink or change under it.
// Only an area whose call the host has answered is used again, by the same caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

namespace qbclient {

class CallAreaFile {
public:
    CallAreaFile() = default;
    CallAreaFile(const CallAreaFile&) = delete;
    CallAreaFile& operator=(const CallAreaFile&) = delete;
    ~CallAreaFile() { Close(); }

    // A new area of `size` zero bytes under the call area's name, replacing whatever file had
    // that name. False, with `error` set, when it cannot be made; nothing is left behind then.
    bool Create(std::size_t size, std::string* error);
    // Makes this area, already of `size` bytes and still under the call area's name, all zero
    // again for the next call; false when it cannot serve (then Create a new one).
    bool Reuse(std::size_t size);
    uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

    // Removes the name while it still names our file; the mapping stays.
    void RemoveName();
    // Removes the name and unmaps.
    void Close();

private:
    bool stillNamed(struct stat* st) const;

    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::string path_;
    uint64_t device_ = 0, inode_ = 0;
};

} // namespace qbclient
