// Memory device contexts: DIB sections, unscaled and scaled DIB drawing, colour tables as RGB.
#include "memory_canvas.h"

#include "platform/device_context.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A packed DIB in memory: header, colour table, rows.
struct TestDib {
    std::vector<uint8_t> bytes;
    const qb::BITMAPINFOHEADER* header() const {
        return reinterpret_cast<const qb::BITMAPINFOHEADER*>(bytes.data());
    }
    const uint8_t* rows() const { return bytes.data() + qb::DibPixelOffset(*header()); }
    uint8_t* row(int bottomUp) {
        return bytes.data() + qb::DibPixelOffset(*header()) +
               bottomUp * qb::DibRowStride(header()->biWidth, header()->biBitCount);
    }
};

TestDib makeDib(int width, int height, unsigned bits, std::vector<qb::RGBQUAD> table = {}) {
    qb::BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = uint16_t(bits);
    h.biClrUsed = uint32_t(table.size());
    TestDib dib;
    dib.bytes.resize(qb::DibPixelOffset(h) + qb::DibImageBytes(h));
    std::memcpy(dib.bytes.data(), &h, sizeof h);
    if (!table.empty())
        std::memcpy(dib.bytes.data() + sizeof h, table.data(), 4 * table.size());
    return dib;
}

// A context with a white 24-bit surface selected.
struct Canvas : qbtest::MemoryCanvas {
    Canvas(int width, int height) : MemoryCanvas(width, height, 0xff) {}
};

const std::vector<int> kWhite = {255, 255, 255};

TEST(DeviceContext, SelectingAndDeletingFollowOwnership) {
    HDC dc = qb::CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(qb::DCSurface(dc).width, 1);
    qb::BITMAPINFOHEADER h{sizeof h, 3, 2, 1, 24, 0, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = qb::CreateDIBSection(dc, &h, qb::DIB_RGB_COLORS, &bits);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bits, qb::BitmapSurface(bitmap).bits);
    EXPECT_EQ(qb::BitmapSurface(bitmap).stride, 12u);
    HBITMAP stock = qb::SelectObject(dc, bitmap);
    ASSERT_NE(stock, nullptr);
    EXPECT_FALSE(qb::DeleteObject(bitmap)); // still selected
    EXPECT_EQ(qb::DCSurface(dc).bits, bits);
    EXPECT_EQ(qb::SelectObject(dc, stock), bitmap);
    EXPECT_TRUE(qb::DeleteObject(bitmap));
    EXPECT_TRUE(qb::DeleteDC(dc));

    qb::BITMAPINFOHEADER eightBit = h;
    eightBit.biBitCount = 8;
    EXPECT_EQ(qb::CreateDIBSection(nullptr, &eightBit, 0, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
    qb::BITMAPINFOHEADER huge = h;
    huge.biWidth = huge.biHeight = 1 << 20;
    EXPECT_EQ(qb::CreateDIBSection(nullptr, &huge, 0, &bits), nullptr);
}

TEST(DeviceContext, SetDIBitsToDevicePlacesBottomUpRowsAndClips) {
    // 2x3 24-bit DIB; bottom-up row r, column c holds blue = 10*r + c.
    TestDib dib = makeDib(2, 3, 24);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c)
            dib.row(r)[3 * c] = uint8_t(10 * r + c);
    Canvas canvas(4, 4);
    EXPECT_EQ(qb::SetDIBitsToDevice(canvas.dc, 1, 0, 2, 3, 0, 0, 0, 3, dib.rows(), dib.header(),
                                    qb::DIB_RGB_COLORS),
              3);
    EXPECT_EQ(canvas.at(1, 0)[0], 20); // the top device row shows the DIB's top row
    EXPECT_EQ(canvas.at(2, 0)[0], 21);
    EXPECT_EQ(canvas.at(1, 2)[0], 0);
    EXPECT_EQ(canvas.at(0, 0), kWhite);
    EXPECT_EQ(canvas.at(1, 3), kWhite);

    // Off the surface and off the DIB: only what exists is drawn. A 5-row source rectangle
    // puts the DIB's rows at its bottom: bottom-up row 2 lands on device row -1 + 5 - 1 - 2 = 1.
    Canvas clipped(2, 2);
    EXPECT_EQ(qb::SetDIBitsToDevice(clipped.dc, -1, -1, 5, 5, 0, 0, 0, 3, dib.rows(), dib.header(),
                                    qb::DIB_RGB_COLORS),
              1);
    EXPECT_EQ(clipped.at(0, 1)[0], 21);
    EXPECT_EQ(clipped.at(1, 1), kWhite);
    EXPECT_EQ(clipped.at(0, 0), kWhite);
    EXPECT_EQ(qb::SetDIBitsToDevice(nullptr, 0, 0, 1, 1, 0, 0, 0, 3, dib.rows(), dib.header(), 0),
              0);

    // Sizes far beyond the DIB (DIBDraw passes caller values through) draw what exists.
    Canvas huge(4, 4);
    EXPECT_EQ(qb::SetDIBitsToDevice(huge.dc, 0, 0, 0xffffffffu, 0xffffffffu, 0, 0, 0, 3, dib.rows(),
                                    dib.header(), qb::DIB_RGB_COLORS),
              0); // the DIB's rows sit at the bottom of a 4-billion-row rectangle, off the surface
    EXPECT_EQ(qb::SetDIBitsToDevice(huge.dc, 0, -2000000000, 0xffffffffu, 2000000003u, 0, 0, 0, 3,
                                    dib.rows(), dib.header(), qb::DIB_RGB_COLORS),
              3);
    EXPECT_EQ(huge.at(0, 0)[0], 20);
    EXPECT_EQ(huge.at(1, 2)[0], 1);
}

TEST(DeviceContext, ColourTablesAreReadAsRgbWhateverTheColourUse) {
    std::vector<qb::RGBQUAD> table = {{0, 0, 255, 0}, {255, 0, 0, 0}}; // red, blue
    TestDib oneBit = makeDib(2, 1, 1, table);
    oneBit.row(0)[0] = 0x40; // pixel 0 -> index 0, pixel 1 -> index 1
    for (unsigned use : {qb::DIB_RGB_COLORS, qb::DIB_PAL_COLORS}) {
        Canvas canvas(2, 1);
        qb::SetDIBitsToDevice(canvas.dc, 0, 0, 2, 1, 0, 0, 0, 1, oneBit.rows(), oneBit.header(),
                              use);
        EXPECT_EQ(canvas.at(0, 0), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(canvas.at(1, 0), (std::vector<int>{255, 0, 0}));
    }
    // 4-bit with a short table: indexes past it are black, never read beyond the table.
    TestDib fourBit = makeDib(2, 1, 4, {{1, 2, 3, 0}});
    fourBit.row(0)[0] = 0x0f;
    Canvas canvas(2, 1);
    qb::SetDIBitsToDevice(canvas.dc, 0, 0, 2, 1, 0, 0, 0, 1, fourBit.rows(), fourBit.header(), 0);
    EXPECT_EQ(canvas.at(0, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(canvas.at(1, 0), (std::vector<int>{0, 0, 0}));
}

TEST(DeviceContext, HalftoneShrinkAveragesTheCoveredArea) {
    // 4x2 8-bit grey DIB: a checkerboard of 0 and 200 shrinks to its mean, 100.
    std::vector<qb::RGBQUAD> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[i] = qb::RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    TestDib dib = makeDib(4, 2, 8, grey);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            dib.row(r)[c] = (r + c) % 2 ? 200 : 0;
    Canvas canvas(3, 2);
    ASSERT_EQ(qb::SetStretchBltMode(canvas.dc, qb::HALFTONE), qb::BLACKONWHITE);
    EXPECT_EQ(qb::StretchDIBits(canvas.dc, 0, 0, 2, 1, 0, 0, 4, 2, dib.rows(), dib.header(),
                                qb::DIB_RGB_COLORS, qb::SRCCOPY),
              1);
    EXPECT_EQ(canvas.at(0, 0), (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(canvas.at(1, 0), (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(canvas.at(2, 0), kWhite);

    // Without halftone the same shrink picks source pixels.
    Canvas nearest(2, 1);
    qb::SetStretchBltMode(nearest.dc, qb::COLORONCOLOR);
    qb::StretchDIBits(nearest.dc, 0, 0, 2, 1, 0, 0, 4, 2, dib.rows(), dib.header(), 0, qb::SRCCOPY);
    int v = nearest.at(0, 0)[0];
    EXPECT_TRUE(v == 0 || v == 200) << v;
}

TEST(DeviceContext, HalftoneShrinkOfAVeryLargeAreaKeepsItsColour) {
    // 4200 x 4200 white pixels under one device pixel: their sum passes 32 bits.
    TestDib dib = makeDib(4200, 4200, 8, {qb::RGBQUAD{255, 255, 255, 0}});
    qbtest::MemoryCanvas canvas(1, 1, 0);
    qb::SetStretchBltMode(canvas.dc, qb::HALFTONE);
    EXPECT_EQ(qb::StretchDIBits(canvas.dc, 0, 0, 1, 1, 0, 0, 4200, 4200, dib.rows(), dib.header(),
                                qb::DIB_RGB_COLORS, qb::SRCCOPY),
              1);
    EXPECT_EQ(canvas.at(0, 0), kWhite);
}

TEST(DeviceContext, StretchEnlargesAndTakesTheSourceRectangleFromTheBottom) {
    // 2x2 24-bit: bottom row blue 10, 11; top row blue 20, 21.
    TestDib dib = makeDib(2, 2, 24);
    dib.row(0)[0] = 10, dib.row(0)[3] = 11, dib.row(1)[0] = 20, dib.row(1)[3] = 21;
    Canvas canvas(4, 4);
    qb::SetStretchBltMode(canvas.dc, qb::HALFTONE);
    EXPECT_EQ(qb::StretchDIBits(canvas.dc, 0, 0, 4, 4, 0, 0, 2, 2, dib.rows(), dib.header(), 0,
                                qb::SRCCOPY),
              4);
    EXPECT_EQ(canvas.at(0, 0)[0], 20);
    EXPECT_EQ(canvas.at(3, 1)[0], 21);
    EXPECT_EQ(canvas.at(0, 2)[0], 10);
    EXPECT_EQ(canvas.at(3, 3)[0], 11);

    // Source rectangle (1, 1, 1, 1): the top-right pixel, counted from the bottom-left.
    Canvas one(1, 1);
    qb::StretchDIBits(one.dc, 0, 0, 1, 1, 1, 1, 1, 1, dib.rows(), dib.header(), 0, qb::SRCCOPY);
    EXPECT_EQ(one.at(0, 0)[0], 21);

    EXPECT_EQ(qb::StretchDIBits(one.dc, 0, 0, 1, 1, 0, 0, 1, 1, dib.rows(), dib.header(), 0,
                                0x00EE0086 /* SRCPAINT */),
              0);
    EXPECT_EQ(
        qb::StretchDIBits(one.dc, 0, 0, 0, 1, 0, 0, 1, 1, dib.rows(), dib.header(), 0, qb::SRCCOPY),
        0);
    // A source rectangle far larger than the DIB averages only the pixels that exist.
    Canvas whole(1, 1);
    qb::SetStretchBltMode(whole.dc, qb::HALFTONE);
    EXPECT_EQ(qb::StretchDIBits(whole.dc, 0, 0, 1, 1, -1000000000, -1000000000, 2000000000,
                                2000000000, dib.rows(), dib.header(), 0, qb::SRCCOPY),
              1);
    EXPECT_EQ(whole.at(0, 0)[0], (10 + 11 + 20 + 21 + 2) / 4);
}

} // namespace
