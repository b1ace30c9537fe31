#include "stored_strips.h"

#include <algorithm>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace plexi {
namespace {

// Maps the file's pages that hold the page's rows in one call, instead of a fault every few
// pages as the rows are read: about a fifteenth of the load of an A4 colour page. Only when the
// strips lie together; a hint, so a failure changes nothing.
void populatePageStrips(TIFF* tiff, uint8_t* data, size_t size) {
#if defined(MADV_POPULATE_READ)
    // Bytes past a strip's rows are never read, however large its recorded size.
    uint64_t stripSize = static_cast<uint64_t>(TIFFStripSize64(tiff));
    uint64_t first = UINT64_MAX, end = 0, stored = 0;
    for (uint32_t strip = 0, strips = TIFFNumberOfStrips(tiff); strip < strips; ++strip) {
        int missing = 0;
        uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, strip, &missing);
        uint64_t count = missing ? 0 : TIFFGetStrileByteCountWithErr(tiff, strip, &missing);
        if (missing || offset >= size || count > size - offset)
            return; // libtiff reads such a page, and reports on it
        count = std::min(count, stripSize);
        first = std::min(first, offset);
        end = std::max(end, offset + count);
        stored += count;
    }
    constexpr uint64_t kSlack = 64 * 1024;
    if (stored == 0 || end - first > 2 * stored + kSlack)
        return;
    uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    uint64_t start = first - first % pageSize;
    madvise(data + start, static_cast<size_t>(end - start), MADV_POPULATE_READ);
#else
    (void)tiff, (void)data, (void)size;
#endif
}

} // namespace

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
    populatePageStrips(tiff, static_cast<uint8_t*>(data), size);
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
