// The copy strategy for every combination that involves tiles: the whole image is read into one
// buffer of contiguous rows with the reader for the input's organisation, then written with the
// writer for the output's.
#include "copy_buffer.h"
#include "tiff_copy_strategy.h"

#include <algorithm>

namespace plexi {
namespace {

struct Raster {
    uint8_t* data;
    uint64_t rowBytes; // one contiguous row of all samples
    uint64_t sampleBytes;
    PageGeometry g;
};

// Copies sample `s` of every pixel of one plane row into its place in a contiguous row, or back.
void scatterPlane(const uint8_t* plane, uint8_t* row, uint32_t pixels, const Raster& r,
                  uint16_t s) {
    uint64_t step = r.sampleBytes * r.g.samplesPerPixel;
    uint8_t* to = row + s * r.sampleBytes;
    for (uint32_t x = 0; x < pixels; ++x, to += step, plane += r.sampleBytes)
        std::copy(plane, plane + r.sampleBytes, to);
}

void gatherPlane(const uint8_t* row, uint8_t* plane, uint32_t pixels, const Raster& r, uint16_t s) {
    uint64_t step = r.sampleBytes * r.g.samplesPerPixel;
    const uint8_t* from = row + s * r.sampleBytes;
    for (uint32_t x = 0; x < pixels; ++x, from += step, plane += r.sampleBytes)
        std::copy(from, from + r.sampleBytes, plane);
}

bool readContigStrips(TIFF* in, const Raster& r) {
    if (static_cast<uint64_t>(TIFFScanlineSize64(in)) != r.rowBytes)
        return false;
    for (uint32_t y = 0; y < r.g.length; ++y)
        if (TIFFReadScanline(in, r.data + y * r.rowBytes, y, 0) < 0)
            return false;
    return true;
}

bool readSeparateStrips(TIFF* in, const Raster& r) {
    CopyBuffer plane(TIFFScanlineSize64(in));
    if (!plane || plane.size() < r.g.width * r.sampleBytes)
        return false;
    for (uint32_t y = 0; y < r.g.length; ++y) {
        for (uint16_t s = 0; s < r.g.samplesPerPixel; ++s) {
            if (TIFFReadScanline(in, plane.get(), y, s) < 0)
                return false;
            scatterPlane(plane.get(), r.data + y * r.rowBytes, r.g.width, r, s);
        }
    }
    return true;
}

struct TileGrid {
    uint32_t width = 0;
    uint32_t length = 0;
    uint64_t rowBytes = 0; // bytes of one row of a tile
};

bool tileGrid(TIFF* tiff, TileGrid* grid) {
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &grid->width) ||
        !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &grid->length) || grid->width == 0 ||
        grid->length == 0)
        return false;
    grid->rowBytes = TIFFTileRowSize64(tiff);
    return grid->rowBytes != 0;
}

// Byte offset of pixel column `x` within a contiguous row, for any bit depth whose tile columns
// start on byte boundaries (tile widths are multiples of 16).
uint64_t columnOffset(const Raster& r, uint32_t x) {
    return uint64_t{x} * r.g.samplesPerPixel * r.g.bitsPerSample / 8;
}

uint64_t columnBytes(const Raster& r, uint32_t pixels) {
    return (uint64_t{pixels} * r.g.samplesPerPixel * r.g.bitsPerSample + 7) / 8;
}

// Bytes of the tile column at `x` that lie inside a raster row. A file may declare tile widths
// that are no multiple of 16, whose columns of small samples do not start on byte boundaries:
// the copy is then clipped rather than allowed past the row.
uint64_t clippedColumnBytes(const Raster& r, uint32_t x, uint32_t tileWidth) {
    uint64_t bytes = columnBytes(r, std::min(tileWidth, r.g.width - x));
    uint64_t offset = columnOffset(r, x);
    return offset >= r.rowBytes ? 0 : std::min(bytes, r.rowBytes - offset);
}

// One tile's place in the raster: its origin, its plane (0 for contiguous samples), the rows
// and pixel columns of it that lie inside the image, and the bytes those columns take in a
// contiguous row.
struct TileSpot {
    uint32_t x, y;
    uint16_t plane;
    uint32_t rows, pixels;
    uint64_t bytes;
};

// Calls visit(tile buffer, grid, spot) for every tile of the image, plane by plane for separate
// planes; stops at the first visit that fails.
template <typename Visit>
bool forEachTile(TIFF* tiff, const Raster& r, bool separate, Visit visit) {
    TileGrid t;
    if (!tileGrid(tiff, &t))
        return false;
    CopyBuffer tile(TIFFTileSize64(tiff));
    uint64_t tileColumnBytes = separate ? t.width * r.sampleBytes : columnBytes(r, t.width);
    if (!tile || tile.size() < t.rowBytes * t.length || tileColumnBytes > t.rowBytes)
        return false;
    uint16_t planes = separate ? r.g.samplesPerPixel : 1;
    for (uint16_t s = 0; s < planes; ++s) {
        for (uint32_t y = 0; y < r.g.length; y += t.length) {
            uint32_t rows = std::min(t.length, r.g.length - y);
            for (uint32_t x = 0; x < r.g.width; x += t.width) {
                uint32_t pixels = std::min(t.width, r.g.width - x);
                TileSpot at{x, y, s, rows, pixels, clippedColumnBytes(r, x, t.width)};
                if (!visit(tile, t, at))
                    return false;
            }
        }
    }
    return true;
}

// Row `k` of the tile at `at` within the raster.
uint8_t* rasterRow(const Raster& r, const TileSpot& at, uint32_t k) {
    return r.data + (at.y + k) * r.rowBytes + columnOffset(r, at.x);
}

bool readTiles(TIFF* in, const Raster& r, bool separate) {
    auto readTile = [&](CopyBuffer& tile, const TileGrid& t, const TileSpot& at) {
        if (TIFFReadTile(in, tile.get(), at.x, at.y, 0, at.plane) < 0)
            return false;
        for (uint32_t k = 0; k < at.rows; ++k) {
            const uint8_t* from = tile.get() + k * t.rowBytes;
            if (separate)
                scatterPlane(from, rasterRow(r, at, k), at.pixels, r, at.plane);
            else
                std::copy_n(from, at.bytes, rasterRow(r, at, k));
        }
        return true;
    };
    return forEachTile(in, r, separate, readTile);
}

uint32_t rowsPerStrip(TIFF* out, uint32_t length) {
    uint32_t rows = 0;
    TIFFGetFieldDefaulted(out, TIFFTAG_ROWSPERSTRIP, &rows);
    return rows == 0 || rows > length ? length : rows;
}

bool writeContigStrips(TIFF* out, const Raster& r) {
    uint32_t perStrip = rowsPerStrip(out, r.g.length);
    for (uint32_t y = 0; y < r.g.length; y += perStrip) {
        uint32_t rows = std::min(perStrip, r.g.length - y);
        if (TIFFWriteEncodedStrip(out, TIFFComputeStrip(out, y, 0), r.data + y * r.rowBytes,
                                  static_cast<tmsize_t>(rows * r.rowBytes)) < 0)
            return false;
    }
    return true;
}

bool writeSeparateStrips(TIFF* out, const Raster& r) {
    uint32_t perStrip = rowsPerStrip(out, r.g.length);
    uint64_t planeRow = r.g.width * r.sampleBytes;
    CopyBuffer strip(static_cast<int64_t>(planeRow * perStrip));
    if (!strip)
        return false;
    for (uint16_t s = 0; s < r.g.samplesPerPixel; ++s) {
        for (uint32_t y = 0; y < r.g.length; y += perStrip) {
            uint32_t rows = std::min(perStrip, r.g.length - y);
            for (uint32_t k = 0; k < rows; ++k)
                gatherPlane(r.data + (y + k) * r.rowBytes, strip.get() + k * planeRow, r.g.width, r,
                            s);
            if (TIFFWriteEncodedStrip(out, TIFFComputeStrip(out, y, s), strip.get(),
                                      static_cast<tmsize_t>(rows * planeRow)) < 0)
                return false;
        }
    }
    return true;
}

bool writeTiles(TIFF* out, const Raster& r, bool separate) {
    auto writeTile = [&](CopyBuffer& tile, const TileGrid& t, const TileSpot& at) {
        std::fill_n(tile.get(), tile.size(), uint8_t{0});
        for (uint32_t k = 0; k < at.rows; ++k) {
            uint8_t* to = tile.get() + k * t.rowBytes;
            if (separate)
                gatherPlane(rasterRow(r, at, k), to, at.pixels, r, at.plane);
            else
                std::copy_n(rasterRow(r, at, k), at.bytes, to);
        }
        return TIFFWriteTile(out, tile.get(), at.x, at.y, 0, at.plane) >= 0;
    };
    return forEachTile(out, r, separate, writeTile);
}

uint16_t planarConfig(TIFF* tiff) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    return planar;
}

} // namespace

bool CopyThroughBuffer(TIFF* in, TIFF* out, const PageGeometry& g) {
    bool inSeparate = planarConfig(in) == PLANARCONFIG_SEPARATE && g.samplesPerPixel > 1;
    bool outSeparate = planarConfig(out) == PLANARCONFIG_SEPARATE && g.samplesPerPixel > 1;
    // Planes are interleaved sample by sample, which needs whole-byte samples.
    if ((inSeparate || outSeparate) && (g.bitsPerSample == 0 || g.bitsPerSample % 8 != 0))
        return false;
    uint64_t rowBytes = (uint64_t{g.width} * g.samplesPerPixel * g.bitsPerSample + 7) / 8;
    uint64_t total = rowBytes * g.length;
    if (rowBytes == 0 || total / rowBytes != g.length || total > CopyBuffer::kMaxBytes)
        return false;
    CopyBuffer image(static_cast<int64_t>(total));
    if (!image)
        return false;
    Raster r{image.get(), rowBytes, uint64_t{g.bitsPerSample} / 8, g};
    bool read = TIFFIsTiled(in)
                    ? readTiles(in, r, inSeparate)
                    : (inSeparate ? readSeparateStrips(in, r) : readContigStrips(in, r));
    if (!read)
        return false;
    return TIFFIsTiled(out)
               ? writeTiles(out, r, outSeparate)
               : (outSeparate ? writeSeparateStrips(out, r) : writeContigStrips(out, r));
}

} // namespace plexi
