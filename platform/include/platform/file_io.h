// Owners of open files (a descriptor, a stdio stream, a directory stream), a write that does not
// stop short, and a bounded whole-file read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <optional>
#include <string>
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

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Writes all `bytes` with write(2), again after interruptions; false on an error or a write
// that makes no progress.
bool WriteAll(int fd, const void* data, std::size_t bytes);

// The whole content of the file at `path`; empty when it cannot be opened or read, or holds
// more than `maxBytes` (reading stops soon after that many).
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t maxBytes);

} // namespace qb
