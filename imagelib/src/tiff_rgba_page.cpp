// TIFF page -> 24-bit DIB through libtiff's RGBA reader, for layouts that are not DIB rows as
// decoded: 2-bit or 16-bit colour samples, 2 or 4 samples per pixel, separate planes, CMYK, Lab,
// YCbCr outside the JPEG codec, tiles. Works in bands of rows so that only one band is held.
#include "c_handles.h"
#include "page_loading.h"
#include "tiff_page.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace plexi {
namespace {

// A band of this many RGBA bytes at most; a band shorter than a strip decodes the strip again.
constexpr uint64_t kMaxBandBytes = uint64_t(64) << 20;

uint32_t bandRows(TIFF* tiff, const TiffPageInfo& page) {
    uint32_t rows = page.rowsPerStrip;
    if (page.tiled) {
        rows = 0;
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows);
    }
    uint64_t limit = std::max<uint64_t>(1, kMaxBandBytes / (uint64_t(page.width) * 4));
    rows = static_cast<uint32_t>(std::min<uint64_t>({rows ? rows : 64, limit, page.height}));
    return std::max<uint32_t>(rows, 1);
}

// Premultiplied RGBA over white paper, written as B, G, R.
void writeRow(const uint32_t* source, uint8_t* target, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) {
        uint32_t pixel = source[x];
        unsigned paper = 255 - TIFFGetA(pixel);
        target[3 * x] = static_cast<uint8_t>(std::min(255u, TIFFGetB(pixel) + paper));
        target[3 * x + 1] = static_cast<uint8_t>(std::min(255u, TIFFGetG(pixel) + paper));
        target[3 * x + 2] = static_cast<uint8_t>(std::min(255u, TIFFGetR(pixel) + paper));
    }
}

} // namespace

HGLOBAL TiffPageToRgbDib(TIFF* tiff, const TiffPageInfo& page, PlexiProgress* progress) {
    char message[1024] = "";
    if (page.width == 0 || page.height == 0 || !TIFFRGBAImageOK(tiff, message))
        return nullptr;
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tiff, 1, message))
        return nullptr;
    TiffRgbaImageHandle imageOwner(&image);
    image.req_orientation = ORIENTATION_TOPLEFT;

    qb::GlobalHandle dib(CreateDib(page.width, page.height, 24, DibRows::WrittenByCaller));
    if (!dib)
        return nullptr;
    uint32_t band = bandRows(tiff, page);
    std::vector<uint32_t> raster;
    try {
        raster.resize(static_cast<size_t>(page.width) * band);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    qb::GlobalLockGuard lock(dib.get());
    DibView view = ViewDib(lock.bytes());
    for (uint32_t first = 0; first < page.height; first += band) {
        uint32_t rows = std::min(band, page.height - first);
        image.row_offset = static_cast<int>(first);
        image.col_offset = 0;
        if (!TIFFRGBAImageGet(&image, raster.data(), page.width, rows))
            return nullptr;
        for (uint32_t i = 0; i < rows; ++i) {
            uint8_t* target = view.row(first + i);
            writeRow(raster.data() + size_t(i) * page.width, target, page.width);
            std::memset(target + size_t(page.width) * 3, 0, view.stride - size_t(page.width) * 3);
        }
        if (progress &&
            !ReportProgress(progress, RowProgressValue(progress, first + rows, page.height)))
            return nullptr;
    }
    return dib.release();
}

} // namespace plexi
