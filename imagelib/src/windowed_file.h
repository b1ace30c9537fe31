// A file read through one small window of its bytes: the many small reads libtiff makes of a
// directory (its entry count, entries, link and each value stored apart) cost one system call
// together, and large reads (strips) go straight into the caller's buffer. The kept file is read
// this way instead of through a memory mapping: where page faults are dear (a virtual machine
// that traps each one), touching a directory of a mapped file cost as much as ten small reads,
// and unmapping a large file more than the reads themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <tiffio.h>
#include <vector>

namespace plexi {

class WindowedFile {
public:
    // Takes the descriptor, of a file of `size` bytes; it is closed with the object.
    WindowedFile(int fd, uint64_t size);
    WindowedFile(const WindowedFile&) = delete;
    WindowedFile& operator=(const WindowedFile&) = delete;
    ~WindowedFile();

    // `count` bytes at `offset`; false when the file holds fewer or the read fails.
    bool ReadAt(uint64_t offset, void* out, size_t count);
    uint64_t size() const { return size_; }

    // A libtiff handle reading through this object, which must outlive it; null on failure
    // (reported through `options`' handlers). Only for reading.
    TIFF* OpenTiff(const char* name, TIFFOpenOptions* options);

private:
    // Up to `count` bytes at `offset`, fewer only at the end of the file or on a failed read.
    size_t readSome(uint64_t offset, void* out, size_t count);
    bool fill(uint64_t offset);

    static tmsize_t readProc(thandle_t self, void* out, tmsize_t count);
    static tmsize_t writeProc(thandle_t, void*, tmsize_t);
    static toff_t seekProc(thandle_t self, toff_t offset, int whence);
    static int closeProc(thandle_t);
    static toff_t sizeProc(thandle_t self);
    static int mapProc(thandle_t, void**, toff_t*);
    static void unmapProc(thandle_t, void*, toff_t);

    int fd_;
    uint64_t size_;
    uint64_t position_ = 0; // libtiff's reading position
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    size_t windowLength_ = 0; // bytes of the window that hold file data
};

} // namespace plexi
