// Owners of open files, a descriptor or a stdio stream, and a write that does not stop short.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace qb {

// Owner of a POSIX file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    ~UniqueFd() { close(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // False when closing reported an error (for files just written: the data may be lost).
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

struct StdioCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, StdioCloser>;

// Writes all `bytes` with write(2), again after interruptions; false on an error or a write
// that makes no progress.
bool WriteAll(int fd, const void* data, std::size_t bytes);

} // namespace qb
