// Pieces of the TIFF page decoder shared between its direct and converting paths.
#pragma once

#include "plexi.h"

#include "platform/dib.h"

#include <cstdint>
#include <tiffio.h>

namespace plexi {

struct TiffPageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t compression = COMPRESSION_NONE;
    uint32_t rowsPerStrip = 0; // already limited to 1..height
    float xResolution = 0;
    float yResolution = 0;
    bool tiled = false;
};

TiffPageInfo ReadTiffPageInfo(TIFF* tiff);

// The locked DIB a decoder writes into: header, colour table and rows.
struct DibView {
    qb::BITMAPINFOHEADER* header;
    qb::RGBQUAD* colours;
    uint8_t* pixels;
    size_t stride;
    // Memory of image row `row` (0 = top): DIBs are stored bottom-up.
    uint8_t* row(uint32_t imageRow) const {
        return pixels + (static_cast<size_t>(header->biHeight) - 1 - imageRow) * stride;
    }
};
DibView ViewDib(uint8_t* lockedDib);

// The page's resolution in the DIB header, in pels per metre (0 when the page has none).
void SetDibResolution(const TiffPageInfo& page, const DibView& dib);

// A grey ramp of 2^bits entries, white first for white-is-zero pages.
void FillGreyLevels(unsigned bits, bool whiteIsZero, const DibView& dib);

// Progress after the rows up to `rowsDone` of `height`, with the library's historic off-by-one
// (the value may pass base + span slightly on the last strip).
uint32_t RowProgressValue(const PlexiProgress* record, uint32_t rowsDone, uint32_t height);

// Converts the page to a 24-bit DIB through libtiff's RGBA reader: every layout libtiff can turn
// into RGB. Null when it cannot, on read errors and on cancel.
HGLOBAL TiffPageToRgbDib(TIFF* tiff, const TiffPageInfo& page, PlexiProgress* progress);

} // namespace plexi
