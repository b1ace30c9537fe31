// The strips of an uncompressed page as they are stored, read from the file's own bytes instead of
// through libtiff's copy of each strip.
#pragma once

#include "c_handles.h"

#include <cstddef>
#include <cstdint>
#include <tiffio.h>

namespace plexi {

class StoredStrips {
public:
    StoredStrips() = default;

    // Maps the file behind `tiff` when the current page's stored strips are its decoded rows:
    // striped, uncompressed, bit order as stored, opened from a regular file. Empty otherwise.
    static StoredStrips Map(TIFF* tiff);

    explicit operator bool() const { return static_cast<bool>(file_); }

    // The first `bytes` bytes of `strip`, or null unless libtiff would hand out the same bytes
    // without a complaint: the strip's recorded size covers `bytes` and lies wholly inside the
    // file. Callers read a null strip through libtiff, which then reports what is wrong with it.
    // Where the page's strips lie together, the file's pages ahead of the strip are mapped in a
    // few large steps instead of a fault every few pages as its rows are read.
    const uint8_t* strip(uint32_t strip, size_t bytes);

private:
    StoredStrips(TIFF* tiff, FileMapping file) : tiff_(tiff), file_(std::move(file)) {}

    // Maps the file's pages up to `needed`, and a window beyond, that are not mapped yet.
    void populateThrough(uint64_t needed);

    TIFF* tiff_ = nullptr;
    FileMapping file_;
    // Mapped ahead up to populated_; nothing is mapped ahead past populateEnd_.
    uint64_t populated_ = 0, populateEnd_ = 0;
};

} // namespace plexi
