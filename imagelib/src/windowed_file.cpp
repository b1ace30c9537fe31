#include "windowed_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace plexi {
namespace {

// A directory of a few dozen entries with its values fits with room to spare; a read larger than
// the window's reach goes straight to the caller.
constexpr size_t kWindowBytes = 16 * 1024;
constexpr uint64_t kWindowAlign = 4096;
constexpr size_t kDirectBytes = kWindowBytes - kWindowAlign;

// Reads until `count` bytes are in or the file ends; the bytes read.
size_t preadFully(int fd, uint8_t* out, size_t count, uint64_t offset) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace

WindowedFile::WindowedFile(int fd, uint64_t size) : fd_(fd), size_(size) {}

WindowedFile::~WindowedFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool WindowedFile::fill(uint64_t offset) {
    if (window_.empty())
        window_.resize(kWindowBytes);
    windowStart_ = offset - offset % kWindowAlign;
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(kWindowBytes, size_ - windowStart_));
    windowLength_ = preadFully(fd_, window_.data(), wanted, windowStart_);
    return windowLength_ > offset - windowStart_;
}

size_t WindowedFile::readSome(uint64_t offset, void* out, size_t count) {
    if (offset >= size_ || count == 0)
        return 0;
    count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
    if (count > kDirectBytes)
        return preadFully(fd_, static_cast<uint8_t*>(out), count, offset);
    bool inside = offset >= windowStart_ && offset - windowStart_ + count <= windowLength_;
    if (!inside && !fill(offset))
        return 0;
    size_t at = static_cast<size_t>(offset - windowStart_);
    size_t n = std::min(count, windowLength_ - at);
    std::memcpy(out, window_.data() + at, n);
    return n;
}

bool WindowedFile::ReadAt(uint64_t offset, void* out, size_t count) {
    return readSome(offset, out, count) == count;
}

TIFF* WindowedFile::OpenTiff(const char* name, TIFFOpenOptions* options) {
    // "m": libtiff maps nothing and reads everything through readProc.
    TIFF* tiff = TIFFClientOpenExt(name, "rm", this, &readProc, &writeProc, &seekProc, &closeProc,
                                   &sizeProc, &mapProc, &unmapProc, options);
    // Callers that map stored strips themselves find the descriptor as with TIFFFdOpen.
    if (tiff)
        TIFFSetFileno(tiff, fd_);
    return tiff;
}

tmsize_t WindowedFile::readProc(thandle_t self, void* out, tmsize_t count) {
    auto* file = static_cast<WindowedFile*>(self);
    if (count <= 0)
        return 0;
    size_t n = file->readSome(file->position_, out, static_cast<size_t>(count));
    file->position_ += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WindowedFile::writeProc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t WindowedFile::seekProc(thandle_t self, toff_t offset, int whence) {
    auto* file = static_cast<WindowedFile*>(self);
    uint64_t base = whence == SEEK_CUR ? file->position_ : whence == SEEK_END ? file->size_ : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return static_cast<toff_t>(-1);
    if (offset > uint64_t(INT64_MAX) - base)
        return static_cast<toff_t>(-1);
    file->position_ = base + offset;
    return file->position_;
}

int WindowedFile::closeProc(thandle_t) {
    return 0; // the descriptor goes with the object
}

toff_t WindowedFile::sizeProc(thandle_t self) {
    return static_cast<WindowedFile*>(self)->size_;
}

int WindowedFile::mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void WindowedFile::unmapProc(thandle_t, void*, toff_t) {}

} // namespace plexi
