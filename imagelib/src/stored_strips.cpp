#include "stored_strips.h"

#include <algorithm>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>

namespace plexi {
namespace {

// The file's bytes from the first of the page's strips to the end of the last one, page-aligned
// at the start; empty unless the strips lie together and wholly inside the file.
std::pair<uint64_t, uint64_t> stripSpan(TIFF* tiff, uint64_t size) {
    // Bytes past a strip's rows are never read, however large its recorded size.
    uint64_t stripSize = static_cast<uint64_t>(TIFFStripSize64(tiff));
    uint64_t first = UINT64_MAX, end = 0, stored = 0;
    for (uint32_t strip = 0, strips = TIFFNumberOfStrips(tiff); strip < strips; ++strip) {
        int missing = 0;
        uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, strip, &missing);
        uint64_t count = missing ? 0 : TIFFGetStrileByteCountWithErr(tiff, strip, &missing);
        if (missing || offset >= size || count > size - offset)
            return {0, 0}; // libtiff reads such a page, and reports on it
        count = std::min(count, stripSize);
        first = std::min(first, offset);
        end = std::max(end, offset + count);
        stored += count;
    }
    constexpr uint64_t kSlack = 64 * 1024;
    if (stored == 0 || end - first > 2 * stored + kSlack)
        return {0, 0};
    uint64_t pageSize = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    return {first - first % pageSize, end};
}

} // namespace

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
    FileMapping file = FileMapping::Map(fd, size);
    if (!file)
        return StoredStrips();
    StoredStrips strips(tiff, std::move(file));
    std::tie(strips.populated_, strips.populateEnd_) = stripSpan(tiff, size);
    return strips;
}

const uint8_t* StoredStrips::strip(uint32_t strip, size_t bytes) {
    if (!file_ || bytes == 0 || strip >= TIFFNumberOfStrips(tiff_))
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
    if (count > file_.size() || offset > file_.size() - count)
        return nullptr;
    populateThrough(offset + bytes);
    return file_.data() + offset;
}

void StoredStrips::populateThrough(uint64_t needed) {
#if defined(MADV_POPULATE_READ)
    // Far enough ahead that the calls are few, near enough that progress and cancelling still
    // follow the strips on a slow file.
    constexpr uint64_t kWindow = 16 * 1024 * 1024;
    if (needed <= populated_ || populated_ >= populateEnd_)
        return;
    uint64_t end = std::min(populateEnd_, std::max(needed, populated_ + kWindow));
    void* from = const_cast<uint8_t*>(file_.data() + populated_);
    if (madvise(from, static_cast<size_t>(end - populated_), MADV_POPULATE_READ) != 0)
        populateEnd_ = 0; // an older kernel, or the file shrank: the reads fault the pages in
    populated_ = end;
#else
    (void)needed;
#endif
}

} // namespace plexi
