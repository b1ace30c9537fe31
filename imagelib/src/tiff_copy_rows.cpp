// Copy strategies that move rows or whole strips without holding the page in memory.
#include "copy_buffer.h"
#include "tiff_copy_strategy.h"

namespace plexi {
namespace {

// Copies the scan lines of `planes` planes as they are, plane after plane.
bool copyRows(TIFF* in, TIFF* out, const PageGeometry& g, uint16_t planes) {
    CopyBuffer row(TIFFScanlineSize64(in));
    if (!row)
        return false;
    for (uint16_t s = 0; s < planes; ++s) {
        for (uint32_t r = 0; r < g.length; ++r) {
            if (TIFFReadScanline(in, row.get(), r, s) < 0)
                return false;
            if (TIFFWriteScanline(out, row.get(), r, s) < 0)
                return false;
        }
    }
    return true;
}

// Whether a contiguous row buffer and a plane row buffer hold a row of the page, for moving
// single byte samples between them.
bool sampleBuffersFit(const CopyBuffer& row, const CopyBuffer& plane, const PageGeometry& g) {
    uint64_t spp = g.samplesPerPixel;
    return row && plane && spp != 0 && uint64_t{g.width} * spp <= row.size() &&
           g.width <= plane.size();
}

} // namespace

bool CopyContigRows(TIFF* in, TIFF* out, const PageGeometry& g) {
    return copyRows(in, out, g, 1);
}

bool CopyContigStrips(TIFF* in, TIFF* out, const PageGeometry& g) {
    CopyBuffer strip(TIFFStripSize64(in));
    uint64_t rowBytes = TIFFScanlineSize64(in);
    uint32_t rowsPerStrip = 0;
    if (!strip || rowBytes == 0 || !TIFFGetFieldDefaulted(in, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip))
        return false;
    if (rowsPerStrip == 0 || rowsPerStrip > g.length)
        rowsPerStrip = g.length;
    uint32_t strips = TIFFNumberOfStrips(in);
    uint32_t row = 0;
    for (uint32_t s = 0; s < strips && row < g.length; ++s, row += rowsPerStrip) {
        uint32_t rows = g.length - row < rowsPerStrip ? g.length - row : rowsPerStrip;
        uint64_t bytes = rows * rowBytes;
        if (bytes > strip.size())
            return false;
        // A short or failed read is a damaged page: never pass it on as a shorter one.
        tmsize_t got = TIFFReadEncodedStrip(in, s, strip.get(), static_cast<tmsize_t>(bytes));
        if (got < 0 || static_cast<uint64_t>(got) != bytes)
            return false;
        if (TIFFWriteEncodedStrip(out, s, strip.get(), static_cast<tmsize_t>(bytes)) < 0)
            return false;
    }
    return true;
}

bool CopySplitSamples(TIFF* in, TIFF* out, const PageGeometry& g) {
    CopyBuffer row(TIFFScanlineSize64(in));
    CopyBuffer plane(TIFFScanlineSize64(out));
    uint64_t spp = g.samplesPerPixel;
    if (!sampleBuffersFit(row, plane, g))
        return false;
    for (uint16_t s = 0; s < g.samplesPerPixel; ++s) {
        for (uint32_t r = 0; r < g.length; ++r) {
            if (TIFFReadScanline(in, row.get(), r, 0) < 0)
                return false;
            const uint8_t* from = row.get() + s;
            for (uint32_t x = 0; x < g.width; ++x, from += spp)
                plane.get()[x] = *from;
            if (TIFFWriteScanline(out, plane.get(), r, s) < 0)
                return false;
        }
    }
    return true;
}

bool CopyJoinSamples(TIFF* in, TIFF* out, const PageGeometry& g) {
    CopyBuffer plane(TIFFScanlineSize64(in));
    CopyBuffer row(TIFFScanlineSize64(out));
    uint64_t spp = g.samplesPerPixel;
    if (!sampleBuffersFit(row, plane, g))
        return false;
    for (uint32_t r = 0; r < g.length; ++r) {
        for (uint16_t s = 0; s < g.samplesPerPixel; ++s) {
            if (TIFFReadScanline(in, plane.get(), r, s) < 0)
                return false;
            uint8_t* to = row.get() + s;
            for (uint32_t x = 0; x < g.width; ++x, to += spp)
                *to = plane.get()[x];
        }
        if (TIFFWriteScanline(out, row.get(), r, 0) < 0)
            return false;
    }
    return true;
}

bool CopySeparateRows(TIFF* in, TIFF* out, const PageGeometry& g) {
    return copyRows(in, out, g, g.samplesPerPixel);
}

} // namespace plexi
