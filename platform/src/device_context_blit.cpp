// Drawing packed DIBs onto 24-bit surfaces, unscaled and scaled. Source rows are expanded to
// B,G,R once per row; colour tables are read as RGB (surfaces have no palette).
#include "platform/device_context.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace qb {
namespace {

// A readable bottom-up DIB whose rows `firstRow` .. `firstRow + rows - 1` are in `bits`.
struct DibSource {
    const BITMAPINFOHEADER* header;
    // The colour table sits right after the header, at biSize bytes, and only its first
    // `colourCount` entries are read.
    const RGBQUAD* colours;
    uint32_t colourCount;
    const uint8_t* bits;
    size_t stride;
    int64_t firstRow;
    int64_t rows;

    // Callers check hasRow or clip first; no bounds are tested here.
    const uint8_t* row(int64_t bottomUpRow) const {
        return bits + static_cast<size_t>(bottomUpRow - firstRow) * stride;
    }
    bool hasRow(int64_t bottomUpRow) const {
        return bottomUpRow >= firstRow && bottomUpRow < firstRow + rows;
    }
};

// Fails on anything but uncompressed 1, 4, 8, 24 or 32-bit bottom-up DIBs. The requested rows are
// clipped to the DIB: startScan 10 with 50 scan lines on a 40-row DIB gives firstRow 10 and rows
// min(60, 40) - 10 = 30. A range that ends up empty also fails.
bool describeSource(const BITMAPINFOHEADER* header, const void* bits, int64_t firstRow,
                    int64_t rows, DibSource* source) {
    if (!header || !bits || header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 ||
        header->biHeight <= 0 || header->biCompression != BI_RGB)
        return false;
    unsigned bitCount = header->biBitCount;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return false;
    source->header = header;
    source->colours =
        reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(header) + header->biSize);
    // A table claiming more entries than the bit depth can index is cut to 2^bitCount entries.
    source->colourCount =
        bitCount <= 8 ? std::min(DibColorTableEntries(*header), 1u << bitCount) : 0;
    source->bits = static_cast<const uint8_t*>(bits);
    source->stride = DibRowStride(header->biWidth, bitCount);
    source->firstRow = std::max<int64_t>(firstRow, 0);
    source->rows = std::min<int64_t>(firstRow + rows, header->biHeight) - source->firstRow;
    return source->rows > 0;
}

// Writes pixels x0 .. x0 + count - 1 of a source row as B,G,R; indexes past the table are black.
void expandRow(const DibSource& source, const uint8_t* row, int64_t x0, int64_t count,
               uint8_t* out) {
    unsigned bitCount = source.header->biBitCount;
    for (int64_t i = 0; i < count; ++i, out += 3) {
        int64_t x = x0 + i;
        if (bitCount == 24) {
            std::memcpy(out, row + 3 * x, 3);
            continue;
        }
        // 32-bit pixels keep their first three bytes (B, G, R) and drop the fourth.
        if (bitCount == 32) {
            std::memcpy(out, row + 4 * x, 3);
            continue;
        }
        unsigned index;
        // Packed pixels run from the most significant bits first: at 4 bits, x = 5 is the low
        // nibble of byte 2; at 1 bit, x = 3 is bit 4 of byte 0.
        if (bitCount == 8)
            index = row[x];
        else if (bitCount == 4)
            index = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0f;
        else
            index = (row[x / 8] >> (7 - (x & 7))) & 1;
        if (index < source.colourCount) {
            const RGBQUAD& c = source.colours[index];
            out[0] = c.rgbBlue, out[1] = c.rgbGreen, out[2] = c.rgbRed;
        } else {
            out[0] = out[1] = out[2] = 0;
        }
    }
}

// `y` counts device rows from the top while surface rows are stored bottom-up, so y = 0 is the
// last row in memory. No bounds are tested.
uint8_t* surfacePixel(const SurfaceView& surface, int64_t x, int64_t y) {
    return surface.bits + static_cast<size_t>(surface.height - 1 - y) * surface.stride +
           static_cast<size_t>(x) * 3;
}

} // namespace

// Copies one-to-one and returns how many rows were written, or 0 when nothing overlaps. Only the
// `scanLines` rows from `startScan` on need to be in `bits`.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, uint32_t width, uint32_t height, int xSrc,
                      int ySrc, unsigned startScan, unsigned scanLines, const void* bits,
                      const BITMAPINFOHEADER* header, unsigned) {
    SurfaceView surface = DCSurface(dc);
    DibSource source{};
    if (!surface.bits || !describeSource(header, bits, startScan, scanLines, &source))
        return 0;
    // Columns i of the source rectangle that exist in both the DIB and the surface.
    int64_t iFirst = std::max<int64_t>({0, -int64_t(xSrc), -int64_t(xDest)});
    int64_t iEnd = std::min<int64_t>(
        {int64_t(width), int64_t(header->biWidth) - xSrc, int64_t(surface.width) - xDest});
    // Example: xSrc -2, xDest 5, width 10, a 6-pixel DIB and a 12-pixel surface give iFirst max(0,
    // 2, -5) = 2 and iEnd min(10, 8, 7) = 7. So DIB columns 0..4 go to device columns 7..11.
    if (iEnd <= iFirst)
        return 0;
    // Rows j of the source rectangle (bottom-up row ySrc + j, device row yDest + height - 1 - j)
    // that exist in both; computed up front so that a huge height costs nothing.
    int64_t bottom = int64_t(yDest) + int64_t(height) - 1;
    // Device row yDest + height - 1 - j must lie in 0 .. surface.height - 1, and source row ySrc +
    // j must be among the rows present. With yDest 10, height 30, a 35-row surface and rows 0..39
    // present, bottom is 39, jFirst is max(0, 0, 5) = 5 and jEnd is min(30, 40, 40) = 30, which
    // covers device rows 34 down to 10.
    int64_t jFirst = std::max<int64_t>({0, source.firstRow - ySrc, bottom - (surface.height - 1)});
    int64_t jEnd =
        std::min<int64_t>({int64_t(height), source.firstRow + source.rows - ySrc, bottom + 1});
    int drawn = 0;
    for (int64_t j = jFirst; j < jEnd; ++j) {
        int64_t sourceRow = int64_t(ySrc) + j;
        int64_t deviceY = bottom - j;
        expandRow(source, source.row(sourceRow), xSrc + iFirst, iEnd - iFirst,
                  surfacePixel(surface, xDest + iFirst, deviceY));
        ++drawn;
    }
    return drawn;
}

namespace {

struct StretchGeometry {
    int64_t destX, destY, destWidth, destHeight;
    int64_t srcX, srcY, srcWidth, srcHeight; // srcY counted from the bottom
};

// Source columns [first, end) that destination column d covers.
void sourceSpan(int64_t d, int64_t destSize, int64_t srcSize, int64_t* first, int64_t* end) {
    *first = d * srcSize / destSize;
    *end = std::max(*first + 1, ((d + 1) * srcSize + destSize - 1) / destSize);
}

// Area average of the source box under every destination pixel.
void drawAveraged(const SurfaceView& surface, const DibSource& source, const StretchGeometry& g,
                  int64_t dxFirst, int64_t dxEnd, int64_t dyFirst, int64_t dyEnd) {
    // For each destination row, every source row under it is expanded whole and its pixels are
    // added into per-column B, G, R and count sums. Each column's span comes from sourceSpan: with
    // 8 source columns on 3 destination columns, column 1 takes columns 2..5 (8/3 = 2 up to
    // ceil(16/3) = 6), and neighbours share edge columns.
    int64_t dibWidth = source.header->biWidth;
    std::vector<uint8_t> line(static_cast<size_t>(dibWidth) * 3);
    // 64-bit sums: a box of more than 2^24 pixels at 255 would overflow 32 bits.
    std::vector<uint64_t> sums(static_cast<size_t>(dxEnd - dxFirst) * 4);
    for (int64_t dy = dyFirst; dy < dyEnd; ++dy) {
        std::fill(sums.begin(), sums.end(), 0);
        int64_t tyFirst, tyEnd;
        sourceSpan(dy - g.destY, g.destHeight, g.srcHeight, &tyFirst, &tyEnd);
        // Only rows that exist: bottom-up row srcY + srcHeight - 1 - ty within the DIB.
        int64_t top = g.srcY + g.srcHeight - 1;
        // ty counts rows down from the top of the source rectangle; clipping it here keeps
        // source.row() inside the rows present.
        tyFirst = std::max(tyFirst, top - (source.firstRow + source.rows - 1));
        tyEnd = std::min(tyEnd, top - source.firstRow + 1);
        for (int64_t ty = tyFirst; ty < tyEnd; ++ty) {
            int64_t sourceRow = top - ty;
            expandRow(source, source.row(sourceRow), 0, dibWidth, line.data());
            for (int64_t dx = dxFirst; dx < dxEnd; ++dx) {
                int64_t sxFirst, sxEnd;
                sourceSpan(dx - g.destX, g.destWidth, g.srcWidth, &sxFirst, &sxEnd);
                uint64_t* sum = &sums[static_cast<size_t>(dx - dxFirst) * 4];
                int64_t sxStop = std::min(g.srcX + sxEnd, dibWidth);
                // Source columns outside the DIB are skipped rather than counted.
                for (int64_t sx = std::max<int64_t>(g.srcX + sxFirst, 0); sx < sxStop; ++sx) {
                    const uint8_t* p = &line[static_cast<size_t>(sx) * 3];
                    sum[0] += p[0], sum[1] += p[1], sum[2] += p[2], sum[3] += 1;
                }
            }
        }
        for (int64_t dx = dxFirst; dx < dxEnd; ++dx) {
            const uint64_t* sum = &sums[static_cast<size_t>(dx - dxFirst) * 4];
            // A column whose box lies wholly outside the DIB keeps its old pixel.
            if (sum[3] == 0)
                continue;
            uint8_t* out = surfacePixel(surface, dx, dy);
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>((sum[c] + sum[3] / 2) / sum[3]);
        }
    }
}

// Nearest source pixel to each destination pixel's centre.
void drawNearest(const SurfaceView& surface, const DibSource& source, const StretchGeometry& g,
                 int64_t dxFirst, int64_t dxEnd, int64_t dyFirst, int64_t dyEnd) {
    int64_t dibWidth = source.header->biWidth;
    std::vector<uint8_t> line(static_cast<size_t>(dibWidth) * 3);
    int64_t lineRow = -1;
    for (int64_t dy = dyFirst; dy < dyEnd; ++dy) {
        // Samples at the centre of each destination row: with 4 destination rows over 2 source
        // rows, offsets 0..3 give ty = 2/8, 6/8, 10/8 and 14/8, that is 0, 0, 1 and 1.
        int64_t ty = (2 * (dy - g.destY) + 1) * g.srcHeight / (2 * g.destHeight);
        int64_t sourceRow = g.srcY + g.srcHeight - 1 - ty;
        if (!source.hasRow(sourceRow))
            continue;
        // Consecutive destination rows that fall on the same source row reuse the expanded line.
        if (sourceRow != lineRow) {
            expandRow(source, source.row(sourceRow), 0, dibWidth, line.data());
            lineRow = sourceRow;
        }
        for (int64_t dx = dxFirst; dx < dxEnd; ++dx) {
            int64_t sx = g.srcX + (2 * (dx - g.destX) + 1) * g.srcWidth / (2 * g.destWidth);
            if (sx >= 0 && sx < dibWidth)
                std::memcpy(surfacePixel(surface, dx, dy), &line[static_cast<size_t>(sx) * 3], 3);
        }
    }
}

} // namespace

// Draws only SRCCOPY with positive sizes. Returns the number of destination rows inside the
// surface, including rows whose source lies outside the DIB, or 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFOHEADER* header,
                  unsigned, uint32_t rop) {
    SurfaceView surface = DCSurface(dc);
    DibSource source{};
    if (!surface.bits || rop != SRCCOPY || destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 ||
        srcHeight <= 0 || !header || !describeSource(header, bits, 0, header->biHeight, &source))
        return 0;
    StretchGeometry g{xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight};
    int64_t dxFirst = std::max<int64_t>(xDest, 0);
    int64_t dxEnd = std::min<int64_t>(int64_t(xDest) + destWidth, surface.width);
    int64_t dyFirst = std::max<int64_t>(yDest, 0);
    int64_t dyEnd = std::min<int64_t>(int64_t(yDest) + destHeight, surface.height);
    if (dxEnd <= dxFirst || dyEnd <= dyFirst)
        return 0;
    // Area averaging is used only in HALFTONE mode and when either axis shrinks; every other case
    // samples the nearest pixel.
    bool shrinking = srcWidth > destWidth || srcHeight > destHeight;
    try {
        if (GetStretchBltMode(dc) == HALFTONE && shrinking)
            drawAveraged(surface, source, g, dxFirst, dxEnd, dyFirst, dyEnd);
        else
            drawNearest(surface, source, g, dxFirst, dxEnd, dyFirst, dyEnd);
    } catch (const std::bad_alloc&) {
        return 0; // a row buffer for the source did not fit: nothing (more) is drawn
    }
    return static_cast<int>(dyEnd - dyFirst);
}

} // namespace qb
