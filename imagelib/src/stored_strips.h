// The strips of an uncompressed page as they are stored, read from the file's own bytes instead of
// through libtiff's copy of each strip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tiffio.h>

namespace plexi {

class StoredStrips {
public:
    StoredStrips() = default;
    ~StoredStrips();
    StoredStrips(StoredStrips&& other) noexcept;
    StoredStrips& operator=(StoredStrips&& other) noexcept;
    StoredStrips(const StoredStrips&) = delete;
    StoredStrips& operator=(const StoredStrips&) = delete;

    // Maps the file behind `tiff` when the current page's stored strips are its decoded rows:
    // striped, uncompressed, bit order as stored, opened from a regular file. Empty otherwise.
    static StoredStrips Map(TIFF* tiff);

    explicit operator bool() const { return data_ != nullptr; }

    // The first `bytes` bytes of `strip`, or null unless libtiff would hand out the same bytes
    // without a complaint: the strip's recorded size covers `bytes` and lies wholly inside the
    // file. Callers read a null strip through libtiff, which then reports what is wrong with it.
    // Where the page's strips lie together, the file's pages ahead of the strip are mapped in a
    // few large steps instead of a fault every few pages as its rows are read.
    const uint8_t* strip(uint32_t strip, size_t bytes);

private:
    StoredStrips(TIFF* tiff, const uint8_t* data, size_t size)
        : tiff_(tiff), data_(data), size_(size) {}

    // Maps the file's pages up to `needed`, and a window beyond, that are not mapped yet.
    void populateThrough(uint64_t needed);

    TIFF* tiff_ = nullptr;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    // Mapped ahead up to populated_; nothing is mapped ahead past populateEnd_.
    uint64_t populated_ = 0, populateEnd_ = 0;
};

} // namespace plexi
