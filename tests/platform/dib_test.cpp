/*
 * Checks the DIB layout helpers: row stride, colour table size, pixel data offset, and whether a
 * whole DIB fits in a given byte count. Each table lists inputs with the expected result and is
 * checked in a loop that reports the failing width, bit count or header.
 */
#include "platform/dib.h"

#include <gtest/gtest.h>

namespace {

using qb::BITMAPINFOHEADER;

// Builds a header with biSize 40 and one plane, leaving compression and the other fields zero.
BITMAPINFOHEADER header(int32_t width, int32_t height, uint16_t bits, uint32_t clrUsed = 0) {
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biClrUsed = clrUsed;
    return h;
}

TEST(Dib, RowStrideIsPaddedToFourBytes) {
    // A stride rounds the bits in a row up to a multiple of 32. Five pixels at 24 bits are 120
    // bits, padded to 128 bits, which is 16 bytes. Zero or negative widths give 0.
    struct Case {
        int64_t width;
        unsigned bits;
        size_t stride;
    } cases[] = {
        {1, 1, 4}, {32, 1, 4},  {33, 1, 8},      {5, 4, 4},      {9, 4, 8},  {5, 8, 8},
        {4, 8, 4}, {5, 24, 16}, {612, 24, 1836}, {2480, 1, 312}, {0, 24, 0}, {-3, 8, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qb::DibRowStride(c.width, c.bits), c.stride) << c.width << "x" << c.bits;
}

TEST(Dib, ColourTableAndPixelOffset) {
    // Table entries take 4 bytes each after the 40-byte header, so 16 entries give 40 + 64 = 104.
    // biClrUsed overrides the default of 2 to the power of the bit count, and 24-bit DIBs have no
    // table unless biClrUsed is set. BI_BITFIELDS adds three 4-byte masks: 40 + 12 = 52.
    struct Case {
        BITMAPINFOHEADER h;
        uint32_t entries;
        size_t offset;
    } cases[] = {
        {header(10, 10, 1), 2, 48},     {header(10, 10, 4), 16, 104},
        {header(10, 10, 8), 256, 1064}, {header(10, 10, 8, 16), 16, 104},
        {header(10, 10, 24), 0, 40},    {header(10, 10, 24, 3), 3, 52},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qb::DibColorTableEntries(c.h), c.entries) << c.h.biBitCount;
        EXPECT_EQ(qb::DibPixelOffset(c.h), c.offset) << c.h.biBitCount;
    }
    BITMAPINFOHEADER masks = header(10, 10, 32);
    masks.biCompression = qb::BI_BITFIELDS;
    EXPECT_EQ(qb::DibPixelOffset(masks), 52u);
}

TEST(Dib, FitsInChecksTheWholeDib) {
    BITMAPINFOHEADER h = header(5, 3, 24); // 40 + 3 rows of 16 bytes
    EXPECT_TRUE(qb::DibFitsIn(h, 88));
    EXPECT_FALSE(qb::DibFitsIn(h, 87));
    EXPECT_FALSE(qb::DibFitsIn(header(0, 3, 24), 1000));
    EXPECT_FALSE(qb::DibFitsIn(header(5, 3, 8, 100000), 1u << 30)) << "absurd colour table";
    // A negative height marks a top-down DIB; it still counts 3 rows and needs the same 88 bytes.
    BITMAPINFOHEADER topDown = header(5, -3, 24);
    EXPECT_TRUE(qb::DibFitsIn(topDown, 88));
    // 2^33-byte rows times 2^31 rows is 2^64 bytes: a product that wraps to 0 must not fit.
    EXPECT_FALSE(qb::DibFitsIn(header(1 << 21, INT32_MIN, 32768), 1000)) << "wrapping size";
}

} // namespace
