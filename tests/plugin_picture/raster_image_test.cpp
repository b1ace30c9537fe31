// RasterImage: palettes, packed pixels, and the row-wise turning, stretching and copying
// checked against the per-pixel definitions.
#include "imaging/raster_image.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qbsupport::RasterImage;

// A picture whose pixels differ from one another (within the bit count's range).
void Fill(RasterImage& image) {
    // Pixel values are (x * 7 + y * 13) * 0x10305 + x, so (1, 0) gets 0x71524 and neighbouring
    // pixels differ.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.SetPixel(x, y, (x * 7 + y * 13) * 0x10305 + x);
}

// Stops at the first differing size, bit count or pixel.
void ExpectSame(const RasterImage& a, const RasterImage& b) {
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    ASSERT_EQ(a.bitCount(), b.bitCount());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            ASSERT_EQ(a.GetPixel(x, y), b.GetPixel(x, y)) << x << "," << y;
}

// The definitions, pixel by pixel through GetPixel and SetPixel.
void ReferenceResize(const RasterImage& in, int w, int h, RasterImage* out) {
    // Nearest neighbour: output x reads source x / (w / in.width()), truncated. Scaling 7 wide to
    // 3, output x 2 reads source 4.
    ASSERT_TRUE(out->Create(w, h, in.bitCount()));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out->SetPixel(
                x, y,
                in.GetPixel(static_cast<int>(x / (static_cast<double>(w) / in.width())),
                            static_cast<int>(y / (static_cast<double>(h) / in.height()))));
}

enum Turn { kClockwise, kHalf, kCounter };

void ReferenceTurn(const RasterImage& in, Turn turn, RasterImage* out) {
    // Clockwise, out(x, y) = in(y, H - 1 - x), so a 7 x 5 input becomes 5 x 7 and its bottom-left
    // pixel becomes the top-left.
    int W = in.width(), H = in.height();
    bool swap = turn != kHalf;
    ASSERT_TRUE(out->Create(swap ? H : W, swap ? W : H, in.bitCount()));
    for (int y = 0; y < out->height(); ++y)
        for (int x = 0; x < out->width(); ++x) {
            int v = turn == kClockwise ? in.GetPixel(y, H - 1 - x)
                    : turn == kHalf    ? in.GetPixel(W - 1 - x, H - 1 - y)
                                       : in.GetPixel(W - 1 - y, x);
            // GetPixel gives -1 outside the picture, and such cells are left at their created
            // zero.
            if (v != -1)
                out->SetPixel(x, y, v);
        }
}

// Entry 1 of the grey palette has blue 255 at 1 bit, 16 at 4 bits and 1 at 8 bits. 24 bits has no
// palette.
TEST(RasterImage, CreateWritesGreyPalettesAndZeroPixels) {
    struct Case {
        int bits, entries, second;
    } cases[] = {{1, 2, 255}, {4, 16, 16}, {8, 256, 1}, {24, 0, -1}};
    for (const Case& c : cases) {
        RasterImage image;
        ASSERT_TRUE(image.Create(5, 3, c.bits));
        EXPECT_EQ(image.paletteEntries(), c.entries);
        EXPECT_EQ(image.infoSize(), 40 + 4 * c.entries);
        // Rows round up to whole 32-bit words: 5 pixels at 1 bit take 4 bytes, and at 24 bits take
        // 16.
        EXPECT_EQ(image.RowStride(), (5 * c.bits + 31) / 32 * 4);
        EXPECT_EQ(image.bitsSize(), image.RowStride() * 3);
        if (c.entries > 0) {
            EXPECT_EQ(image.palette()[0].rgbRed, 0);
            EXPECT_EQ(image.palette()[1].rgbBlue, c.second) << c.bits;
        }
        // Zero pixels read as index 0 (0x1000000) in palette images and as 0 at 24 bits.
        EXPECT_EQ(image.GetPixel(4, 2), c.bits <= 8 ? 0x1000000 : 0);
        // x 5 is one past the width of 5, so it reads -1.
        EXPECT_EQ(image.GetPixel(5, 0), -1);
    }
}

// Zero width, negative height, 70000 wide and 40000 x 40000 are all refused, and so is the bit
// count 12.
TEST(RasterImage, RefusesSizesItCannotHold) {
    RasterImage image;
    for (auto size : {std::pair<int, int>{0, 5}, {5, -1}, {70000, 1}, {40000, 40000}})
        EXPECT_FALSE(image.Create(size.first, size.second, 24)) << size.first;
    EXPECT_FALSE(image.Create(4, 4, 12));
    // A failed Create leaves the image empty.
    EXPECT_TRUE(image.empty());
}

TEST(RasterImage, PixelsPackAsTheDibStoresThem) {
    RasterImage image;
    ASSERT_TRUE(image.Create(9, 2, 1));
    image.SetPixel(1, 0, 1);
    EXPECT_EQ(image.RowFromTop(0)[0], 0x40);            // leftmost pixel in the high bit
    EXPECT_EQ(image.pixels()[image.RowStride()], 0x40); // row 0 from the top is stored last
    ASSERT_TRUE(image.Create(2, 1, 24));
    image.SetPixel(1, 0, 0x112233);
    // At 24 bits, pixel 1 starts at byte 3. The value's high byte 0x11 is stored first and its low
    // byte 0x33 last.
    EXPECT_EQ(image.pixels()[3], 0x11);
    EXPECT_EQ(image.pixels()[5], 0x33);
    EXPECT_EQ(image.GetPixel(1, 0), 0x112233);
}

TEST(RasterImage, ResolutionAndPrintedSize) {
    RasterImage image;
    ASSERT_TRUE(image.Create(300, 150, 24));
    EXPECT_EQ(image.WidthInPoints(), 0.0);
    image.SetResolutionDpi(300, 71); // 71 leaves the field alone
    // 300 dpi becomes 11808 pixels per metre.
    EXPECT_EQ(image.xPelsPerMeter(), 11808);
    EXPECT_EQ(image.yPelsPerMeter(), 0);
    // Once set, the width in points is the pixel width over the x resolution, times the constant.
    EXPECT_NEAR(image.WidthInPoints(), 300.0 / 11808 * 2834.467120181406, 1e-9);
}

// Each turn and each resize is compared with the pixel-by-pixel references at every depth.
TEST(RasterImage, RowWiseTurningAndStretchingMatchThePixelDefinitions) {
    for (int bits : {1, 4, 8, 24, 32}) {
        // 1 x 9 has a single column, and 33 x 2 crosses a 32-bit word at 1 bit.
        for (auto size : {std::pair<int, int>{7, 5}, {1, 9}, {33, 2}}) {
            RasterImage in;
            ASSERT_TRUE(in.Create(size.first, size.second, bits));
            Fill(in);
            for (Turn turn : {kClockwise, kHalf, kCounter}) {
                RasterImage expected, actual;
                ReferenceTurn(in, turn, &expected);
                ASSERT_TRUE(actual.CopyFrom(in));
                ASSERT_TRUE(turn == kClockwise ? actual.RotateClockwise()
                            : turn == kHalf    ? actual.Rotate180()
                                               : actual.RotateCounterClockwise());
                SCOPED_TRACE(testing::Message() << bits << " bits, turn " << turn);
                ExpectSame(actual, expected);
            }
            // The targets shrink, grow, keep the same size (7 x 5) and stretch far wider than they
            // are tall.
            for (auto target : {std::pair<int, int>{3, 2}, {20, 11}, {7, 5}, {101, 3}}) {
                RasterImage expected, actual;
                ReferenceResize(in, target.first, target.second, &expected);
                ASSERT_TRUE(actual.CopyFrom(in));
                ASSERT_TRUE(actual.Resize(target.first, target.second));
                SCOPED_TRACE(testing::Message() << bits << " bits to " << target.first);
                ExpectSame(actual, expected);
            }
        }
    }
}

// The cases cover a plain copy, a destination past the edge, negative destinations with an
// oversized area, and negative source rows.
TEST(RasterImage, BlitCopiesInsideAndPaintsMissingSourceWhite) {
    RasterImage src, dst, expected;
    ASSERT_TRUE(src.Create(5, 4, 24));
    Fill(src);
    struct Case {
        int dx, dy, sx, sy, w, h;
    } cases[] = {{0, 0, 0, 0, 5, 4}, {3, 2, 0, 0, 5, 4}, {-2, -1, 1, 1, 9, 9}, {1, 1, 3, -2, 6, 5}};
    for (const Case& c : cases) {
        ASSERT_TRUE(dst.Create(6, 6, 24));
        ASSERT_TRUE(expected.Create(6, 6, 24));
        // Source cells outside src read -1, which the expected image receives through SetPixel
        // unchanged, and Blit must produce the same result.
        for (int r = 0; r < c.h; ++r)
            for (int col = 0; col < c.w; ++col)
                expected.SetPixel(c.dx + col, c.dy + r, src.GetPixel(c.sx + col, c.sy + r));
        ASSERT_TRUE(dst.Blit(c.dx, c.dy, src, c.sx, c.sy, c.w, c.h));
        ExpectSame(dst, expected);
    }
    // A zero-width area is refused.
    EXPECT_FALSE(dst.Blit(0, 0, src, 0, 0, 0, 1));
    ASSERT_TRUE(src.Create(2, 2, 8));
    // An 8-bit source cannot be copied into the 24-bit destination.
    EXPECT_FALSE(dst.Blit(0, 0, src, 0, 0, 1, 1));
}

TEST(RasterImage, ConvertTo24BitLooksUpThePaletteAndDropsTheResolution) {
    RasterImage image;
    ASSERT_TRUE(image.Create(3, 1, 4));
    image.SetResolutionDpi(200, 200);
    image.SetPixel(0, 0, 15);
    image.SetPixel(1, 0, 1);
    ASSERT_TRUE(image.ConvertTo24Bit());
    EXPECT_EQ(image.bitCount(), 24);
    // Through the grey palette, index 15 becomes 0xF0F0F0 and index 1 becomes 0x101010.
    EXPECT_EQ(image.GetPixel(0, 0), 0xF0F0F0);
    EXPECT_EQ(image.GetPixel(1, 0), 0x101010);
    EXPECT_EQ(image.xPelsPerMeter(), 0);
    EXPECT_FALSE(image.ConvertTo24Bit()); // already 24 bits
}

} // namespace
