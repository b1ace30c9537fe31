// The call area as a file: opened by its name, read and written with pread and pwrite bounded by
// the file's size at that moment. The application owns the file and may shrink it at any time;
// a mapping would then kill the process on its next touch, a file access only fails.
#pragma once

#include "platform/file_io.h"

#include <cstddef>
#include <cstdint>

namespace qbsupport {

class CallAreaFile {
public:
    // Opens the named mapping's file (<runtime dir>/mappings/<name>) as the platform's mappings
    // do: no link followed, a regular file of ours. Invalid when there is none.
    static CallAreaFile Open(const char* name);

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int fd() const { return fd_.get(); }
    // The file's size now (0 when it cannot be had).
    std::size_t Size() const;
    // Reads exactly `bytes` at `offset`; false when the file holds fewer.
    bool Read(std::size_t offset, void* data, std::size_t bytes) const;
    // Writes exactly `bytes` at `offset`, only while the file is `expectedSize` long, so that a
    // file that changed under us is never written or grown. False otherwise.
    bool Write(std::size_t offset, const void* data, std::size_t bytes,
               std::size_t expectedSize) const;

private:
    explicit CallAreaFile(int fd) : fd_(fd) {}
    qb::UniqueFd fd_;
};

} // namespace qbsupport
