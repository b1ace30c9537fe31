#include "stored_strips.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <utility>

namespace plexi {

StoredStrips::~StoredStrips() {
    if (data_)
        munmap(const_cast<uint8_t*>(data_), size_);
}

StoredStrips::StoredStrips(StoredStrips&& other) noexcept
    : tiff_(other.tiff_), data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

StoredStrips& StoredStrips::operator=(StoredStrips&& other) noexcept {
    if (this != &other) {
        StoredStrips gone(std::move(*this));
        tiff_ = other.tiff_;
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

StoredStrips StoredStrips::Map(TIFF* tiff) {
    uint16_t compression = 0, fillOrder = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
    // libtiff reverses the bits of every byte of a page stored in the other fill order.
    if (TIFFIsTiled(tiff) || compression != COMPRESSION_NONE || fillOrder != FILLORDER_MSB2LSB)
        return StoredStrips();
    int fd = TIFFFileno(tiff); // -1 for handles opened over something else than a file
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return StoredStrips();
    auto size = static_cast<size_t>(info.st_size);
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        return StoredStrips();
    return StoredStrips(tiff, static_cast<const uint8_t*>(data), size);
}

const uint8_t* StoredStrips::strip(uint32_t strip, size_t bytes) const {
    if (!data_ || bytes == 0 || strip >= TIFFNumberOfStrips(tiff_))
        return nullptr;
    int missing = 0;
    uint64_t offset = TIFFGetStrileOffsetWithErr(tiff_, strip, &missing);
    if (missing)
        return nullptr;
    uint64_t count = TIFFGetStrileByteCountWithErr(tiff_, strip, &missing);
    if (missing || count < bytes)
        return nullptr;
    // libtiff complains about a recorded size far above the strip's decoded size, and about a
    // strip that does not fit in the file, even when the bytes needed do.
    constexpr uint64_t kLargeStrip = 1024 * 1024;
    uint64_t stripSize = static_cast<uint64_t>(TIFFStripSize64(tiff_));
    if (count > kLargeStrip && stripSize != 0 && (count - 4096) / 10 > stripSize)
        return nullptr;
    if (count > size_ || offset > size_ - count)
        return nullptr;
    return data_ + offset;
}

} // namespace plexi
