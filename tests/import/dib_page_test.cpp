// The in-place work on a page's DIB: checks of the block, the flip with its row transform, the
// packing, 4-bit expansion and the lookup tables of 8-bit pages.
#include "imaging/dib_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qbsupport;

namespace {

// A packed DIB in a plain buffer: header, `tableEntries` colours, rows with stride padding.
struct TestDib {
    // The whole block, header first. header() points into it, so resizing it invalidates that
    // pointer and the row pointers of any DibPage read from it.
    std::vector<uint8_t> bytes;
    qb::BITMAPINFOHEADER* header() { return reinterpret_cast<qb::BITMAPINFOHEADER*>(bytes.data()); }
};

// Sizes the buffer to hold exactly one page: 40 header bytes, 4 per reserved colour, and the
// padded stride times the height. For example, 9 by 5 at 8 bits with biClrUsed 256 is 40 + 1024 +
// 12 * 5 = 1124 bytes, and the "one byte short" case below cuts that to 1123.
TestDib MakeDib(int32_t width, int32_t height, uint16_t bits, uint32_t clrUsed,
                std::vector<qb::RGBQUAD> table = {}) {
    qb::BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = bits;
    h.biClrUsed = clrUsed;
    // The reserved count comes from the library's rule, not from clrUsed alone: an 8-bit page with
    // biClrUsed 0 still reserves 256 entries.
    std::size_t entries = qb::DibColorTableEntries(h);
    TestDib dib;
    dib.bytes.assign(40 + 4 * entries + qb::DibRowStride(width, bits) * height, 0);
    std::memcpy(dib.bytes.data(), &h, 40);
    // Pads with zeroed colours or drops extras, so callers may pass fewer entries than the block
    // reserves, or none at all.
    table.resize(entries);
    // With no reserved table, memcpy is never handed the data pointer of an empty vector.
    if (entries > 0)
        std::memcpy(dib.bytes.data() + 40, table.data(), 4 * entries);
    return dib;
}

// Uses EXPECT because ASSERT cannot return from a function that returns a value. The page's
// pointers lead into dib.bytes, so dib must outlive it and must not be resized meanwhile.
DibPage Read(TestDib& dib) {
    DibPage page;
    EXPECT_TRUE(ReadDibPage(dib.bytes.data(), dib.bytes.size(), page));
    return page;
}

TEST(DibPage, BlocksThatDoNotHoldAWholePageAreRefused) {
    struct Case {
        const char* what;
        int32_t width, height;
        uint16_t bits;
        uint32_t clrUsed;
        // Added to the exact size, so only the "one byte short" case changes it.
        std::ptrdiff_t sizeChange;
        // Written into biCompression; 1 is the run-length case, and 0 leaves the rows
        // uncompressed.
        uint32_t compression;
    };
    const Case cases[] = {
        {"one byte short", 9, 5, 8, 256, -1, 0},
        {"16 bits", 4, 4, 16, 0, 0, 0},
        {"32 bits", 4, 4, 32, 0, 0, 0},
        {"top-down rows", 4, -4, 8, 256, 0, 0},
        {"run-length compressed", 4, 4, 8, 256, 0, 1},
        {"zero width", 0, 4, 8, 256, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer is built for the absolute height, so a refusal of the negative height cannot
        // come from a short block.
        TestDib dib = MakeDib(c.width, c.height < 0 ? -c.height : c.height, c.bits, c.clrUsed);
        dib.header()->biHeight = c.height;
        dib.header()->biCompression = c.compression;
        // Goes through ptrdiff_t so that a negative change shrinks the size instead of wrapping
        // it.
        dib.bytes.resize(
            static_cast<std::size_t>(static_cast<std::ptrdiff_t>(dib.bytes.size()) + c.sizeChange));
        DibPage page;
        EXPECT_FALSE(ReadDibPage(dib.bytes.data(), dib.bytes.size(), page));
    }
    DibPage page;
    EXPECT_FALSE(ReadDibPage(nullptr, 100, page));
    TestDib tiny = MakeDib(1, 1, 1, 2);
    // 39 bytes cannot hold the 40-byte header, even though the buffer behind them is whole.
    EXPECT_FALSE(ReadDibPage(tiny.bytes.data(), 39, page));
}

TEST(DibPage, RowsFollowTheColourTableTheBlockReserves) {
    // biClrUsed 0 on an 8-bit page still reserves 256 entries; 1 reserves one.
    for (uint32_t clrUsed : {0u, 1u, 2u, 256u}) {
        TestDib dib = MakeDib(3, 2, 8, clrUsed);
        DibPage page = Read(dib);
        // With clrUsed 2, for example, the rows start at 40 + 8 = 48.
        uint32_t entries = clrUsed == 0 ? 256 : clrUsed;
        EXPECT_EQ(page.rows - dib.bytes.data(), 40 + 4 * entries) << clrUsed;
        // Three 8-bit pixels take 3 bytes, padded to a stride of 4.
        EXPECT_EQ(page.stride, 4u);
        EXPECT_EQ(page.rowLength, 3u);
    }
}

TEST(DibPage, TransformChoice) {
    TestDib colour = MakeDib(2, 2, 24, 0);
    // A 24-bit page stores blue, green, red, so its rows need their outer bytes swapped.
    EXPECT_EQ(ChooseTransform(Read(colour)), RowTransform::SwapRedBlue);
    TestDib blackFirst = MakeDib(8, 2, 1, 2, {{0, 0, 0, 0}, {255, 255, 255, 0}});
    EXPECT_EQ(ChooseTransform(Read(blackFirst)), RowTransform::None);
    TestDib whiteFirst = MakeDib(8, 2, 1, 2, {{255, 255, 255, 0}, {0, 0, 0, 0}});
    // A 1-bit page whose entry 0 is white has its bits inverted; with black first, the rows are
    // left as they are.
    EXPECT_EQ(ChooseTransform(Read(whiteFirst)), RowTransform::Invert);
    TestDib grey = MakeDib(8, 2, 8, 256);
    // An 8-bit page with its zeroed table needs no transform.
    EXPECT_EQ(ChooseTransform(Read(grey)), RowTransform::None);
}

// Rows numbered from the bottom as the DIB stores them: row r holds bytes r*16 + x.
void FillRows(DibPage& page) {
    // Fills the padding bytes too. Each byte is unique for the small heights used here: row 2,
    // byte 3 holds 35.
    for (uint32_t r = 0; r < page.height; ++r)
        for (std::size_t x = 0; x < page.stride; ++x)
            page.rows[r * page.stride + x] = static_cast<uint8_t>(r * 16 + x);
}

TEST(DibPage, FlipTurnsRowsAndTransformsEachOnceIncludingTheMiddleRow) {
    // An odd height has a middle row with no partner, an even height has none, and a height of 1
    // has only the middle row.
    for (uint32_t height : {5u, 4u, 1u}) {
        SCOPED_TRACE(height);
        TestDib dib = MakeDib(2, static_cast<int32_t>(height), 24, 0); // 6 bytes, stride 8
        DibPage page = Read(dib);
        FillRows(page);
        // One row of scratch space, which FlipRows uses to swap a pair of rows.
        std::vector<uint8_t> buffer(page.stride);
        // The cancel callback never asks to stop, so the flip runs to the end and returns true.
        EXPECT_TRUE(FlipRows(page, RowTransform::SwapRedBlue, buffer.data(), [] { return false; }));
        for (uint32_t r = 0; r < height; ++r) {
            const uint8_t* row = page.rows + r * page.stride;
            // For height 5, row 0 must hold source row 4, that is bytes 66, 65, 64, 69, 68, 67.
            uint32_t source = height - 1 - r;
            // Pixel 0: bytes 2,1,0 of the source row; pixel 1: bytes 5,4,3.
            const uint8_t expected[6] = {
                static_cast<uint8_t>(source * 16 + 2), static_cast<uint8_t>(source * 16 + 1),
                static_cast<uint8_t>(source * 16 + 0), static_cast<uint8_t>(source * 16 + 5),
                static_cast<uint8_t>(source * 16 + 4), static_cast<uint8_t>(source * 16 + 3)};
            // Only the 6 pixel bytes are compared; the padding after them is left unchecked.
            EXPECT_EQ(std::memcmp(row, expected, 6), 0) << "row " << r;
        }
    }
}

TEST(DibPage, CancelStopsTheFlipButTheMiddleRowIsStillTransformed) {
    // Width 8 at 1 bit makes a one-byte row with a stride of 4.
    TestDib dib = MakeDib(8, 5, 1, 2, {{255, 255, 255, 0}, {0, 0, 0, 0}});
    DibPage page = Read(dib);
    FillRows(page);
    std::vector<uint8_t> buffer(page.stride);
    int asked = 0;
    // The callback answers true on its second call, and the flip then returns false.
    EXPECT_FALSE(FlipRows(page, RowTransform::Invert, buffer.data(), [&] { return ++asked == 2; }));
    EXPECT_EQ(asked, 2);
    // Pair 0/4 swapped and inverted, pair 1/3 untouched, middle row 2 inverted once.
    EXPECT_EQ(page.rows[0 * page.stride], static_cast<uint8_t>(~(4 * 16)));
    EXPECT_EQ(page.rows[4 * page.stride], static_cast<uint8_t>(~0));
    EXPECT_EQ(page.rows[1 * page.stride], 16);
    EXPECT_EQ(page.rows[3 * page.stride], 48);
    // The middle row's 32 becomes 223.
    EXPECT_EQ(page.rows[2 * page.stride], static_cast<uint8_t>(~32));
}

TEST(DibPage, PackingDropsThePadding) {
    // Nothing is flipped first, so the packed rows stay in bottom-up order.
    TestDib dib = MakeDib(5, 3, 8, 256); // row length 5, stride 8
    DibPage page = Read(dib);
    FillRows(page);
    PackRows(page);
    // Each row keeps its 5 bytes, and its 3 padding bytes are gone.
    const uint8_t expected[15] = {0, 1, 2, 3, 4, 16, 17, 18, 19, 20, 32, 33, 34, 35, 36};
    EXPECT_EQ(std::memcmp(page.rows, expected, 15), 0);
}

TEST(DibPage, FourBitPagesBecomeEightBitWithTheirTable) {
    std::vector<qb::RGBQUAD> table(16);
    // Entry i holds blue i, green 2i and red 3i, so every entry differs from the others.
    for (uint8_t i = 0; i < 16; ++i)
        table[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 2),
                    static_cast<uint8_t>(i * 3), 0};
    TestDib dib = MakeDib(3, 2, 4, 16, table);
    DibPage page = Read(dib);
    // Width 3 at 4 bits uses two bytes per row, high nibble first: 0x12 gives pixels 1 and 2, and
    // 0x30 gives 3, with its low nibble past the last pixel.
    page.rows[0] = 0x12;
    page.rows[1] = 0x30;
    page.rows[page.stride] = 0xF0;
    page.rows[page.stride + 1] = 0xE0;
    // Returns a new global block that holds the whole 8-bit DIB, or an empty handle on failure.
    qb::GlobalHandle expanded = ExpandFourBitDib(page);
    ASSERT_TRUE(expanded);
    // The lock must be held for as long as eight's pointers into the block are used.
    qb::GlobalLockGuard lock(expanded.get());
    DibPage eight;
    // Reading the block again shows that the expanded block is itself a complete page.
    ASSERT_TRUE(ReadDibPage(lock.data(), GlobalSize(expanded.get()), eight));
    EXPECT_EQ(eight.bitCount, 8u);
    EXPECT_EQ(eight.header->biClrUsed, 16u);
    EXPECT_EQ(std::memcmp(eight.colours, table.data(), 64), 0);
    // 0xF0 and 0xE0 give 15, 0 and 14.
    const uint8_t row0[3] = {1, 2, 3}, row1[3] = {15, 0, 14};
    EXPECT_EQ(std::memcmp(eight.rows, row0, 3), 0);
    EXPECT_EQ(std::memcmp(eight.rows + eight.stride, row1, 3), 0);
}

TEST(DibPage, EmptyFourBitTablesBecomeGreyLevels) {
    // biClrUsed 0, and the table MakeDib reserves is left all zero.
    TestDib dib = MakeDib(2, 1, 4, 0);
    DibPage page = Read(dib);
    qb::GlobalHandle expanded = ExpandFourBitDib(page);
    ASSERT_TRUE(expanded);
    qb::GlobalLockGuard lock(expanded.get());
    DibPage eight;
    ASSERT_TRUE(ReadDibPage(lock.data(), GlobalSize(expanded.get()), eight));
    // The grey levels rise in steps of 17, so entry 1 is 17 and entry 15 reaches 255.
    EXPECT_EQ(eight.colours[1].rgbRed, 17);
    EXPECT_EQ(eight.colours[15].rgbBlue, 255);
}

TEST(DibPage, LookupTables) {
    std::vector<qb::RGBQUAD> three = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    TestDib small = MakeDib(1, 1, 8, 3, three);
    // RGBQUAD stores blue, green, red, so each entry comes out reversed as red, green, blue:
    // {1,2,3} gives 3,2,1. Three entries give 9 bytes.
    EXPECT_EQ(IndexedLookup(Read(small)), std::string("\3\2\1\6\5\4\x9\x8\x7", 9));

    // 256 grey levels, each written three times: 768 bytes.
    std::string grey;
    for (int i = 0; i < 256; ++i)
        grey += std::string(3, static_cast<char>(i));
    // biClrUsed 0 with the reserved table left zero, and with colours in it.
    TestDib empty = MakeDib(1, 1, 8, 0);
    EXPECT_EQ(IndexedLookup(Read(empty)), grey);
    std::vector<qb::RGBQUAD> full(256, {10, 20, 30, 0});
    TestDib filled = MakeDib(1, 1, 8, 0, full);
    std::string lookup = IndexedLookup(Read(filled));
    ASSERT_EQ(lookup.size(), 768u);
    // Byte 765 starts entry 255: red 30, green 20 and blue 10 give 0x1e, 0x14, 0x0a.
    EXPECT_EQ(lookup.substr(765), "\x1e\x14\x0a");
    // biClrUsed 1: its one colour, then grey levels; all grey when that colour is black.
    TestDib one = MakeDib(1, 1, 8, 1, {{0, 0, 200, 0}});
    lookup = IndexedLookup(Read(one));
    ASSERT_EQ(lookup.size(), 768u);
    // Blue 0, green 0, red 200 gives 0xc8, 0, 0.
    EXPECT_EQ(lookup.substr(0, 3), std::string("\xc8\0\0", 3));
    EXPECT_EQ(lookup.substr(3), grey.substr(3));
    TestDib black = MakeDib(1, 1, 8, 1, {{0, 0, 0, 0}});
    EXPECT_EQ(IndexedLookup(Read(black)), grey);
}

} // namespace
