// Owners of the C handles the platform hands out or holds: file descriptors, stdio and directory
// streams, memory mappings, iconv descriptors, locales and loaded shared objects. Each closes its
// handle when it goes and can be moved, never copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <iconv.h>
#include <locale.h>
#include <memory>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace qb {

// Owner of a POSIX file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueFd() { close(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        close();
        fd_ = fd;
    }
    // False when closing reported an error (for files just written: the data may be lost).
    bool close() {
        int fd = release();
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

struct LocaleFreer {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using LocaleHandle = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleFreer>;

struct ModuleCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
// A dlopen handle.
using ModuleHandle = std::unique_ptr<void, ModuleCloser>;

// Owner of an iconv conversion descriptor; invalid when iconv_open failed.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    ~IconvHandle() {
        if (valid())
            iconv_close(cd_);
    }
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// One mapped view (mmap); unmapped when it goes.
class MappedView {
public:
    MappedView() = default;
    MappedView(void* data, std::size_t size) : data_(data), size_(size) {}
    MappedView(MappedView&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MappedView& operator=(MappedView&& other) noexcept {
        if (this != &other) {
            Unmap();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;
    ~MappedView() { Unmap(); }

    bool valid() const { return data_ != nullptr; }
    explicit operator bool() const { return valid(); }
    uint8_t* data() const { return static_cast<uint8_t*>(data_); }
    std::size_t size() const { return size_; }
    void Unmap() {
        if (data_)
            munmap(data_, size_);
        data_ = nullptr;
        size_ = 0;
    }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace qb
