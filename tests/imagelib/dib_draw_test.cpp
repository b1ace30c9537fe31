// DIBFree, DIBDraw and DIBStretchDraw over memory device contexts.
#include "memory_canvas.h"
#include "page_loading.h"
#include "support/fixtures.h"

#include "platform/device_context.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Grey: neither colour the tests draw.
struct Canvas : qbtest::MemoryCanvas {
    // Every canvas starts at 0x7f in each channel, so a pixel that nothing drew reads as
    // kUntouched.
    Canvas(int width, int height) : MemoryCanvas(width, height, 0x7f) {}
};

const std::vector<int> kBlack = {0, 0, 0}, kWhite = {255, 255, 255}, kUntouched = {127, 127, 127};

// A 4x3 white-is-zero bilevel page whose top row is black: the colour table is white, black.
qb::GlobalHandle bilevelDib() {
    fixtures::TiffPage page = fixtures::Page(4, 3, PHOTOMETRIC_MINISWHITE, 1);
    // Four 1-bit pixels fit in one byte per row. 0xf0 sets all four in the top row, which is black
    // under white-is-zero, and the zero rows stay white.
    page.samples = {0xf0, 0x00, 0x00};
    std::string path = fixtures::ScratchPath("draw.tif");
    // EXPECT rather than ASSERT, because ASSERT cannot return a handle. Callers stop on
    // ASSERT_TRUE(dib) if the load failed.
    EXPECT_TRUE(fixtures::WriteTiff(path, {page}));
    return qb::GlobalHandle(Plexi_LoadDIB(path.c_str(), 0, nullptr));
}

TEST(DibDraw, WholeDibWithMinusOneSizes) {
    qb::GlobalHandle dib = bilevelDib();
    ASSERT_TRUE(dib);
    Canvas canvas(6, 5);
    // Sizes of -1 mean the whole 4x3 DIB. Placed at (1,1), it covers columns 1 to 4 and rows 1 to
    // 3, so the corners (0,0) and (5,4) stay grey.
    EXPECT_EQ(DIBDraw(dib.get(), canvas.dc, 1, 1, -1, -1, 0, 0), 1);
    EXPECT_EQ(canvas.at(1, 1), kBlack);
    EXPECT_EQ(canvas.at(4, 1), kBlack);
    EXPECT_EQ(canvas.at(1, 2), kWhite);
    EXPECT_EQ(canvas.at(4, 3), kWhite);
    EXPECT_EQ(canvas.at(0, 0), kUntouched);
    EXPECT_EQ(canvas.at(5, 4), kUntouched);
    // DIBDraw unlocks every lock it takes on the block.
    EXPECT_EQ(GlobalLockCount(dib.get()), 0u);
}

TEST(DibDraw, PartialHeightShowsTheTopRows) {
    qb::GlobalHandle dib = bilevelDib();
    ASSERT_TRUE(dib);
    Canvas canvas(4, 3);
    // A 2x1 request from source (0,0) copies only the first two pixels of the top (black) row.
    EXPECT_EQ(DIBDraw(dib.get(), canvas.dc, 0, 0, 2, 1, 0, 0), 1);
    EXPECT_EQ(canvas.at(0, 0), kBlack);
    EXPECT_EQ(canvas.at(1, 0), kBlack);
    EXPECT_EQ(canvas.at(2, 0), kUntouched);
    EXPECT_EQ(canvas.at(0, 1), kUntouched);
}

TEST(DibDraw, RefusesNullsAndBlocksThatDoNotHoldTheirDib) {
    qb::GlobalHandle dib = bilevelDib();
    ASSERT_TRUE(dib);
    Canvas canvas(4, 3);
    EXPECT_EQ(DIBDraw(nullptr, canvas.dc, 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(DIBDraw(dib.get(), nullptr, 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(DIBStretchDraw(nullptr, canvas.dc, 0, 0, -1, -1, 0, 0, 4, 3), 0);
    EXPECT_EQ(DIBStretchDraw(dib.get(), nullptr, 0, 0, -1, -1, 0, 0, 4, 3), 0);

    // A header that claims more rows than the block holds.
    qb::GlobalHandle lying(GlobalAlloc(GHND, 40 + 8 + 4));
    {
        qb::GlobalLockGuard lock(lying.get());
        // The fields in order are size 40, width 4, height 1000, 1 plane and 1 bit. The 52-byte
        // block holds the header, a two-entry table and one 4-byte row, far short of 1000 rows.
        qb::BITMAPINFOHEADER h{40, 4, 1000, 1, 1, 0, 0, 0, 0, 0, 0};
        std::memcpy(lock.data(), &h, sizeof h);
    }
    EXPECT_EQ(DIBDraw(lying.get(), canvas.dc, 0, 0, -1, -1, 0, 0), 0);
    EXPECT_EQ(DIBStretchDraw(lying.get(), canvas.dc, 0, 0, -1, -1, 0, 0, 4, 3), 0);
    // A refused block draws nothing before it is turned down.
    EXPECT_EQ(canvas.at(0, 0), kUntouched);
    EXPECT_EQ(GlobalLockCount(lying.get()), 0u);
}

TEST(DibDraw, ExtremeCallerValuesDrawNothingOutsideAndDoNotOverflow) {
    qb::GlobalHandle dib = bilevelDib();
    ASSERT_TRUE(dib);
    Canvas canvas(4, 3);
    // DIBStretchDraw gets the same numbers in swapped positions, so each extreme reaches both the
    // placement and the source arguments of both functions.
    struct Case {
        int32_t x, y, width, height, srcX, srcY;
    } cases[] = {
        {0, 0, 4, INT32_MIN, 0, INT32_MAX},
        {0, 0, 4, -2, 0, INT32_MIN},
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
        {INT32_MIN, INT32_MIN, 4, 3, INT32_MIN, INT32_MIN},
    };
    for (const Case& c : cases) {
        // Extreme values are clipped rather than refused, so the call still reports 1.
        EXPECT_EQ(DIBDraw(dib.get(), canvas.dc, c.x, c.y, c.width, c.height, c.srcX, c.srcY), 1);
        EXPECT_EQ(DIBStretchDraw(dib.get(), canvas.dc, c.srcX, c.srcY, c.width, c.height, c.x, c.y,
                                 c.width, c.height),
                  1);
    }
    EXPECT_EQ(GlobalLockCount(dib.get()), 0u);
}

TEST(DibStretchDraw, PaletteAndBilevelColoursAreRgbAndShrinkAverages) {
    // 8-bit palette page 2x2: indexes 1 (pure red) and 2 (pure blue) side by side.
    fixtures::TiffPage page = fixtures::Page(2, 2, PHOTOMETRIC_PALETTE);
    // Starting from an all-black map, index 1 becomes pure red and index 2 pure blue. Each row is
    // then red on the left and blue on the right.
    fixtures::BlackColourMap(page);
    page.red[1] = 255;
    page.blue[2] = 255;
    page.samples = {1, 2, 1, 2};
    std::string path = fixtures::ScratchPath("stretch.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, {page}));
    qb::GlobalHandle palette(Plexi_LoadDIB(path.c_str(), 0, nullptr));
    ASSERT_TRUE(palette);

    Canvas canvas(4, 4);
    EXPECT_EQ(DIBStretchDraw(palette.get(), canvas.dc, 0, 0, -1, -1, 0, 0, 4, 4), 1);
    EXPECT_EQ(qb::GetStretchBltMode(canvas.dc), qb::HALFTONE);
    // at() lists channels as blue, green, red: the red left column reads {0,0,255} and the blue
    // right column reads {255,0,0}.
    EXPECT_EQ(canvas.at(0, 0), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(canvas.at(3, 3), (std::vector<int>{255, 0, 0}));

    Canvas shrunk(1, 1);
    EXPECT_EQ(DIBStretchDraw(palette.get(), shrunk.dc, 0, 0, 2, 2, 0, 0, 1, 1), 1);
    // Under HALFTONE, shrinking 2x2 to 1x1 averages one red and one blue column, and 255/2 comes
    // out as 128 in each of those channels.
    EXPECT_EQ(shrunk.at(0, 0), (std::vector<int>{128, 0, 128}));

    qb::GlobalHandle bilevel = bilevelDib();
    ASSERT_TRUE(bilevel);
    Canvas twice(8, 6);
    // Doubling 4x3 to 8x6 maps the black top source row onto canvas rows 0 and 1, so row 2 is the
    // first white one.
    EXPECT_EQ(DIBStretchDraw(bilevel.get(), twice.dc, 0, 0, -1, -1, 0, 0, 8, 6), 1);
    EXPECT_EQ(twice.at(0, 0), kBlack);
    EXPECT_EQ(twice.at(7, 1), kBlack);
    EXPECT_EQ(twice.at(7, 2), kWhite);
    EXPECT_EQ(GlobalLockCount(bilevel.get()), 0u);
}

TEST(DibFree, ReturnsWhatGlobalFreeReturns) {
    HGLOBAL dib = plexi::CreateDib(3, 3, 8);
    ASSERT_NE(dib, nullptr);
    // The block is locked on purpose, to show that DIBFree releases it regardless.
    ASSERT_NE(GlobalLock(dib), nullptr); // freed even while locked
    // A null return is GlobalFree's result for a block it freed.
    EXPECT_EQ(DIBFree(dib), nullptr);    // the leak check sees a block left behind
}

} // namespace
