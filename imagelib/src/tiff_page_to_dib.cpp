// TIFF page -> DIB for the layouts whose decoded rows are DIB rows: 1, 4 or 8-bit single samples
// (grey or palette) and 8-bit RGB, plus 16-bit grey reduced to 8 bits. Everything else goes
// through the converting path in tiff_rgba_page.cpp.
#include "page_data_bounds.h"
#include "page_loading.h"
#include "rgb_swap.h"
#include "stored_strips.h"
#include "tiff_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plexi {
namespace {

enum class Layout { Direct, Grey16, Convert };

bool isGrey(uint16_t photometric) {
    return photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK;
}

Layout chooseLayout(TIFF* tiff, TiffPageInfo& page) {
    if (page.tiled || page.width == 0)
        return Layout::Convert;
    uint16_t bits = page.bitsPerSample;
    if (page.samplesPerPixel == 1) {
        bool mappable = bits == 1 || bits == 4 || bits == 8;
        if (mappable && (isGrey(page.photometric) || page.photometric == PHOTOMETRIC_PALETTE))
            return Layout::Direct;
        if (bits == 16 && isGrey(page.photometric))
            return Layout::Grey16;
        return Layout::Convert;
    }
    if (page.samplesPerPixel != 3 || bits != 8 || page.planar != PLANARCONFIG_CONTIG)
        return Layout::Convert;
    if (page.photometric == PHOTOMETRIC_YCBCR && page.compression == COMPRESSION_JPEG) {
        // The JPEG codec converts to RGB itself, subsampling included.
        if (!TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            return Layout::Convert;
        page.photometric = PHOTOMETRIC_RGB;
    }
    return page.photometric == PHOTOMETRIC_RGB ? Layout::Direct : Layout::Convert;
}

uint8_t mapEntry(uint16_t value, bool sixteenBit) {
    return static_cast<uint8_t>(sixteenBit ? value * 255u / 65535u : value & 0xff);
}

bool fillPalette(TIFF* tiff, unsigned bits, const DibView& dib) {
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return false;
    unsigned entries = 1u << bits;
    bool sixteenBit = false;
    for (unsigned i = 0; i < entries; ++i)
        sixteenBit = sixteenBit || red[i] >= 256 || green[i] >= 256 || blue[i] >= 256;
    for (unsigned i = 0; i < entries; ++i)
        dib.colours[i] = qb::RGBQUAD{mapEntry(blue[i], sixteenBit), mapEntry(green[i], sixteenBit),
                                     mapEntry(red[i], sixteenBit), 0};
    dib.header->biClrUsed = entries;
    return true;
}

void copyRow(const uint8_t* source, uint8_t* target, size_t rowBytes, Layout layout, bool rgb) {
    if (layout == Layout::Grey16) {
        auto* samples = reinterpret_cast<const uint16_t*>(source);
        for (size_t x = 0; x < rowBytes / 2; ++x)
            target[x] = static_cast<uint8_t>(samples[x] >> 8);
    } else if (rgb) {
        SwapRedBlue(source, target, rowBytes / 3);
    } else {
        std::memcpy(target, source, rowBytes);
    }
}

// RGB rows without padding: the strip was read straight into its place in the DIB, top row
// first. Its rows are put bottom-up, turned to BGR on the way, while they are still in the
// cache; this saves a pass through a strip buffer.
void flipRgbStrip(uint8_t* block, uint32_t rows, size_t rowBytes, uint8_t* spare) {
    size_t pixels = rowBytes / 3;
    for (uint32_t i = 0; i < rows / 2; ++i) {
        uint8_t* top = block + i * rowBytes;
        uint8_t* bottom = block + (rows - 1 - i) * rowBytes;
        SwapRedBlue(top, spare, pixels);
        SwapRedBlue(bottom, top, pixels);
        std::memcpy(bottom, spare, rowBytes);
    }
    if (rows % 2) {
        uint8_t* middle = block + (rows / 2) * rowBytes;
        SwapRedBlue(middle, spare, pixels);
        std::memcpy(middle, spare, rowBytes);
    }
}

// The strip buffer, made on first use: a page read from the stored strips needs none.
class StripBuffer {
public:
    explicit StripBuffer(size_t bytes) : bytes_(bytes) {}
    StripBuffer(const StripBuffer&) = delete;
    StripBuffer& operator=(const StripBuffer&) = delete;
    ~StripBuffer() {
        if (data_)
            GlobalUnlock(handle_.get());
    }
    uint8_t* get() {
        if (!data_) {
            handle_.reset(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes_));
            data_ = handle_ ? static_cast<uint8_t*>(GlobalLock(handle_.get())) : nullptr;
        }
        return data_;
    }

private:
    size_t bytes_;
    qb::GlobalHandle handle_;
    uint8_t* data_ = nullptr;
};

// Rows of an uncompressed RGB strip taken from the file's bytes straight into their DIB rows in
// one pass, turned to BGR on the way.
void copyStoredRgbRows(const uint8_t* strip, uint32_t first, uint32_t rows, size_t rowBytes,
                       const DibView& dib) {
    for (uint32_t i = 0; i < rows; ++i) {
        uint8_t* target = dib.row(first + i);
        SwapRedBlue(strip + i * rowBytes, target, rowBytes / 3);
        std::memset(target + rowBytes, 0, dib.stride - rowBytes);
    }
}

// Reads a strip through libtiff's decoder into the DIB rows first .. first + rows - 1.
struct DecodedStrips {
    TIFF* tiff;
    Layout layout;
    size_t rowBytes;
    const DibView& dib;
    bool rgb;
    bool inPlace; // RGB rows without padding: read straight into the DIB, then flipped
    StripBuffer buffer;

    bool read(uint32_t index, uint32_t first, uint32_t rows) {
        uint8_t* spare = buffer.get();
        if (!spare)
            return false;
        tmsize_t wanted = static_cast<tmsize_t>(rows * rowBytes);
        // In place, the strip's rows are the DIB rows first .. first + rows - 1, lowest last.
        uint8_t* strip = inPlace ? dib.row(first + rows - 1) : spare;
        tmsize_t got = TIFFReadEncodedStrip(tiff, index, strip, wanted);
        if (got < 0)
            return false;
        if (got < wanted) // a short strip leaves nothing of the previous one behind
            std::memset(strip + got, 0, static_cast<size_t>(wanted - got));
        if (inPlace) {
            flipRgbStrip(strip, rows, rowBytes, spare);
            return true;
        }
        size_t dibRowBytes = layout == Layout::Grey16 ? rowBytes / 2 : rowBytes;
        for (uint32_t i = 0; i < rows; ++i) {
            uint8_t* target = dib.row(first + i);
            copyRow(strip + i * rowBytes, target, rowBytes, layout, rgb);
            std::memset(target + dibRowBytes, 0, dib.stride - dibRowBytes);
        }
        return true;
    }
};

// Reads the page strip by strip into the DIB rows, bottom-up. Uncompressed RGB strips come from
// the file's bytes where they are whole; the rest, damaged strips included, through libtiff.
bool copyStrips(TIFF* tiff, const TiffPageInfo& page, Layout layout, size_t rowBytes,
                const DibView& dib, PlexiProgress* progress) {
    bool rgb = page.samplesPerPixel == 3;
    StoredStrips stored =
        rgb && layout == Layout::Direct ? StoredStrips::Map(tiff) : StoredStrips();
    bool inPlace = rgb && layout == Layout::Direct && dib.stride == rowBytes;
    // In place the buffer is the spare row of the flip; otherwise it holds a strip.
    size_t bufferBytes = inPlace ? rowBytes : static_cast<size_t>(page.rowsPerStrip) * rowBytes;
    DecodedStrips decoded{tiff, layout, rowBytes, dib, rgb, inPlace, StripBuffer(bufferBytes)};
    for (uint32_t first = 0; first < page.height; first += page.rowsPerStrip) {
        uint32_t rows = std::min(page.rowsPerStrip, page.height - first);
        uint32_t index = TIFFComputeStrip(tiff, first, 0);
        if (const uint8_t* source = stored.strip(index, rows * rowBytes))
            copyStoredRgbRows(source, first, rows, rowBytes, dib);
        else if (!decoded.read(index, first, rows))
            return false;
        for (uint32_t i = 0; i < rows; ++i)
            if (progress &&
                !ReportProgress(progress, RowProgressValue(progress, first + rows, page.height)))
                return false;
    }
    return true;
}

HGLOBAL decodeDirect(TIFF* tiff, const TiffPageInfo& page, Layout layout, PlexiProgress* progress) {
    unsigned dibBits = layout == Layout::Grey16 ? 8 : page.bitsPerSample * page.samplesPerPixel;
    uint64_t rowBytes = static_cast<uint64_t>(TIFFScanlineSize64(tiff));
    uint64_t expected = (uint64_t(page.width) * page.bitsPerSample * page.samplesPerPixel + 7) / 8;
    // Decoded rows must be exactly what we copy; otherwise the converting path decides.
    if (rowBytes == 0 || rowBytes != expected)
        return TiffPageToRgbDib(tiff, page, progress);

    qb::GlobalHandle dib(CreateDib(page.width, page.height, dibBits, DibRows::WrittenByCaller));
    if (!dib)
        return nullptr;
    qb::GlobalLockGuard lock(dib.get());
    DibView view = ViewDib(lock.bytes());
    if (page.photometric == PHOTOMETRIC_PALETTE) {
        if (!fillPalette(tiff, page.bitsPerSample, view))
            return nullptr;
    } else if (isGrey(page.photometric)) {
        FillGreyLevels(dibBits, page.photometric == PHOTOMETRIC_MINISWHITE, view);
    }
    if (!copyStrips(tiff, page, layout, static_cast<size_t>(rowBytes), view, progress))
        return nullptr;
    return dib.release();
}

} // namespace

HGLOBAL TiffPageToDib(TIFF* tiff, PlexiProgress* progress) {
    if (!tiff)
        return nullptr;
    TiffPageInfo page = ReadTiffPageInfo(tiff);
    if (page.width == 0 || page.height == 0 || !PageDataCanHoldPage(tiff))
        return nullptr;
    Layout layout = chooseLayout(tiff, page);
    qb::GlobalHandle dib(layout == Layout::Convert ? TiffPageToRgbDib(tiff, page, progress)
                                                   : decodeDirect(tiff, page, layout, progress));
    if (!dib)
        return nullptr;
    // Both paths keep the page's resolution, so a converted page keeps its size on paper.
    qb::GlobalLockGuard lock(dib.get());
    DibView view = ViewDib(lock.bytes());
    SetDibResolution(page, view);
    return dib.release();
}

} // namespace plexi
