/*
 * Reads a page's layout tags into a TiffPageInfo and fills the parts of a locked DIB that the
 * decoders share: where its table and rows lie, its resolution, a grey ramp and progress values.
 */
#include "tiff_page.h"

#include <algorithm>
#include <cstdint>

namespace plexi {

// A tag read with plain TIFFGetField keeps the struct's default when it is absent, for example a
// width of 0.
TiffPageInfo ReadTiffPageInfo(TIFF* tiff) {
    TiffPageInfo page;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &page.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &page.planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &page.compression);
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &page.rowsPerStrip);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.xResolution);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &page.yResolution);
    page.tiled = TIFFIsTiled(tiff) != 0;
    // With a height of 100, a rowsPerStrip of 0 or 500 becomes 100: the whole page is one strip.
    if (page.rowsPerStrip == 0 || page.rowsPerStrip > page.height)
        page.rowsPerStrip = page.height;
    return page;
}

DibView ViewDib(uint8_t* lockedDib) {
    auto* header = reinterpret_cast<qb::BITMAPINFOHEADER*>(lockedDib);
    auto* colours = reinterpret_cast<qb::RGBQUAD*>(lockedDib + sizeof(qb::BITMAPINFOHEADER));
    // Up to 8 bits there is one 4-byte entry per possible value: 8 bits gives 4 << 8 = 1024 bytes.
    size_t tableBytes = header->biBitCount <= 8 ? 4u << header->biBitCount : 0;
    return DibView{header, colours, lockedDib + sizeof(qb::BITMAPINFOHEADER) + tableBytes,
                   qb::DibRowStride(header->biWidth, header->biBitCount)};
}

namespace {

int32_t pelsPerMetre(float dotsPerInch) {
    // 300 dots per inch gives 300 * 39.36 + 0.1 = 11808.1, stored as 11808.
    double value = static_cast<double>(dotsPerInch) * 39.36 + 0.1;
    if (!(value > 0))
        return 0;
    return value >= INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

} // namespace

void SetDibResolution(const TiffPageInfo& page, const DibView& dib) {
    dib.header->biXPelsPerMeter = pelsPerMetre(page.xResolution);
    dib.header->biYPelsPerMeter = pelsPerMetre(page.yResolution);
}

void FillGreyLevels(unsigned bits, bool whiteIsZero, const DibView& dib) {
    unsigned entries = 1u << bits;
    // 4 bits gives 16 entries and a step of 255 / 15 = 17, so the ramp ends at 255.
    unsigned step = 255 / (entries - 1);
    for (unsigned i = 0; i < entries; ++i) {
        auto level = static_cast<uint8_t>(whiteIsZero ? 255 - step * i : step * i);
        dib.colours[i] = qb::RGBQUAD{level, level, level, 0};
    }
    dib.header->biClrUsed = entries;
}

uint32_t RowProgressValue(const PlexiProgress* record, uint32_t rowsDone, uint32_t height) {
    // With base 10, span 200, and rowsDone equal to a height of 100, the sum is 101 * 200 * 100 /
    // 100 / 100 = 202, so 212 is returned.
    uint64_t scaled = (uint64_t(rowsDone) + 1) * record->span * 100 / height / 100;
    return static_cast<uint32_t>(static_cast<uint32_t>(record->base) + scaled);
}

} // namespace plexi
