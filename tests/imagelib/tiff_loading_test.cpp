// TIFF pages through Plexi_LoadDIB: colour tables, pixel layout, resolutions, conversions.
#include "page_loading.h"
#include "support/case_names.h"
#include "support/fixtures.h"

#include "platform/sinks.h"

#include <cstring>
#include <gtest/gtest.h>
#include <tiffio.h>

using fixtures::LockedDib;
using fixtures::TiffPage;

namespace {

// The page is written to a scratch file, and page 0 is then loaded. A failed write is only
// EXPECTed here, so the callers' ASSERT on the handle is what stops the test.
qb::GlobalHandle loadPage(const TiffPage& page, const std::string& name) {
    std::string path = fixtures::ScratchPath(name);
    EXPECT_TRUE(fixtures::WriteTiff(path, {page}));
    return qb::GlobalHandle(Plexi_LoadDIB(path.c_str(), 0, nullptr));
}

// The reserved byte is ignored; only the three colour channels are compared.
bool sameColour(const qb::RGBQUAD& a, const qb::RGBQUAD& b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed;
}

// The arguments follow RGBQUAD's own field order: blue, green, red.
qb::RGBQUAD bgr(uint8_t b, uint8_t g, uint8_t r) {
    return qb::RGBQUAD{b, g, r, 0};
}

// `entries` is the expected biClrUsed, 2^bits. `first`, `second` and `last` are the expected table
// entries 0, 1 and `entries - 1`.
struct GreyCase {
    const char* name;
    uint16_t bits;
    uint16_t photometric;
    unsigned entries;
    qb::RGBQUAD first, second, last;
};

void PrintTo(const GreyCase& c, std::ostream* os) {
    *os << c.name;
}

class GreyTables : public testing::TestWithParam<GreyCase> {};

TEST_P(GreyTables, TableFollowsPhotometricAndDepth) {
    const GreyCase& c = GetParam();
    TiffPage page = fixtures::Page(8, 3, c.photometric, c.bits);
    // Each row takes `8 × bits / 8` bytes, so 1 bit gives 3 bytes in total and 8 bits give 24. All
    // are zero because only the table is checked.
    page.samples.assign(size_t(8 * c.bits / 8) * 3, 0);
    qb::GlobalHandle dib = loadPage(page, std::string(c.name) + ".tif");
    ASSERT_TRUE(dib);
    LockedDib view(dib.get());
    EXPECT_EQ(view.header().biBitCount, c.bits);
    EXPECT_EQ(view.header().biClrUsed, c.entries);
    EXPECT_TRUE(sameColour(view.colour(0), c.first));
    EXPECT_TRUE(sameColour(view.colour(1), c.second));
    EXPECT_TRUE(sameColour(view.colour(c.entries - 1), c.last));
}

// White-is-zero reverses the ramp. At 4 bits each step is 255 / 15 = 17, and at 8 bits entry 1 is
// 254.
INSTANTIATE_TEST_SUITE_P(
    Bilevel, GreyTables,
    testing::Values(GreyCase{"white_is_zero_1", 1, PHOTOMETRIC_MINISWHITE, 2, bgr(255, 255, 255),
                             bgr(0, 0, 0), bgr(0, 0, 0)},
                    GreyCase{"black_is_zero_1", 1, PHOTOMETRIC_MINISBLACK, 2, bgr(0, 0, 0),
                             bgr(255, 255, 255), bgr(255, 255, 255)},
                    GreyCase{"black_is_zero_4", 4, PHOTOMETRIC_MINISBLACK, 16, bgr(0, 0, 0),
                             bgr(17, 17, 17), bgr(255, 255, 255)},
                    GreyCase{"white_is_zero_8", 8, PHOTOMETRIC_MINISWHITE, 256, bgr(255, 255, 255),
                             bgr(254, 254, 254), bgr(0, 0, 0)}),
    fixtures::ByCaseName());

struct PaletteCase {
    const char* name;
    uint16_t maxValue; // the colour map's largest entry
    qb::RGBQUAD expected;
};

void PrintTo(const PaletteCase& c, std::ostream* os) {
    *os << c.name;
}

class PaletteMaps : public testing::TestWithParam<PaletteCase> {};

TEST_P(PaletteMaps, EntriesAreScaledOnlyForSixteenBitMaps) {
    const PaletteCase& c = GetParam();
    TiffPage page = fixtures::Page(4, 2, PHOTOMETRIC_PALETTE);
    fixtures::BlackColourMap(page);
    // Entry 7: red = max, green = 0x0180 or 0x80, blue = max / 2.
    page.red[7] = c.maxValue;
    page.green[7] = c.maxValue > 255 ? 0x0180 : 0x80;
    page.blue[7] = c.maxValue / 2;
    // These are two rows of four indices, 7,7,0,7 and 7,7,0,7, which the index checks below read
    // back.
    page.samples = {7, 7, 0, 7, 7, 0, 7, 7};
    qb::GlobalHandle dib = loadPage(page, std::string(c.name) + ".tif");
    ASSERT_TRUE(dib);
    LockedDib view(dib.get());
    EXPECT_EQ(view.header().biBitCount, 8);
    EXPECT_EQ(view.header().biClrUsed, 256u);
    EXPECT_TRUE(sameColour(view.colour(7), c.expected));
    EXPECT_EQ(view.index(0, 0), 7u);
    EXPECT_EQ(view.index(2, 0), 0u);
    EXPECT_EQ(view.index(3, 1), 7u);
}

INSTANTIATE_TEST_SUITE_P(Maps, PaletteMaps,
                         testing::Values(PaletteCase{"sixteen_bit", 65535,
                                                     bgr(32767u * 255 / 65535, 0x180 * 255 / 65535,
                                                         255)},
                                         PaletteCase{"eight_bit", 255, bgr(127, 0x80, 255)}),
                         fixtures::ByCaseName());

TEST(TiffLoading, RgbWidthFivePadsRowsAndSwapsRedAndBlue) {
    TiffPage page = fixtures::Page(5, 3, PHOTOMETRIC_RGB, 8, 3);
    page.rowsPerStrip = 2;
    for (uint8_t y = 0; y < 3; ++y)
        for (uint8_t x = 0; x < 5; ++x)
            page.samples.insert(page.samples.end(), {uint8_t(10 * x), uint8_t(100 + y), 200});
    qb::GlobalHandle dib = loadPage(page, "rgb5.tif");
    ASSERT_TRUE(dib);
    LockedDib view(dib.get());
    EXPECT_EQ(view.header().biBitCount, 24);
    // The header's image size is the unpadded 5 × 3 × 3 = 45 bytes, while the block itself holds
    // padded rows.
    EXPECT_EQ(view.header().biSizeImage, 5u * 24 * 3 / 8);
    EXPECT_EQ(view.header().biClrUsed, 0u);
    EXPECT_EQ(GlobalSize(dib.get()), 40u + 16 * 3); // rows of 15 bytes padded to 16
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 5; ++x) {
            const uint8_t* p = view.row(y) + 3 * x;
            // TIFF R,G,B arrive in the DIB as B,G,R: byte 0 is the 200 blue sample and byte 2 is
            // the red value, 10 × x. `row(y)` counts from the top, so y matches the TIFF row.
            EXPECT_EQ(p[0], 200) << x << "," << y;
            EXPECT_EQ(p[1], 100 + y);
            EXPECT_EQ(p[2], 10 * x);
        }
    for (uint32_t y = 0; y < 3; ++y)
        EXPECT_EQ(view.row(y)[15], 0) << y; // padding bytes are zero
}

// Rows long enough for the swap to work on several pixels at once, with and without a tail;
// every sample differs, so a byte taken from the wrong place shows.
TEST(TiffLoading, WideRgbRowsSwapEveryPixel) {
    // With 3 bytes per pixel, the row lengths are 24, 48, 87 and 249 bytes.
    for (uint32_t width : {8u, 16u, 29u, 83u}) {
        TiffPage page = fixtures::Page(width, 4, PHOTOMETRIC_RGB, 8, 3);
        page.rowsPerStrip = 3;
        auto sample = [](uint32_t x, uint32_t y, uint32_t c) { return uint8_t(3 * x + c + 7 * y); };
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    page.samples.push_back(sample(x, y, c));
        qb::GlobalHandle dib = loadPage(page, "rgb_wide.tif");
        ASSERT_TRUE(dib) << width;
        LockedDib view(dib.get());
        for (uint32_t y = 0; y < 4; ++y) {
            for (uint32_t x = 0; x < width; ++x)
                for (uint32_t c = 0; c < 3; ++c)
                    ASSERT_EQ(view.row(y)[3 * x + c], sample(x, y, 2 - c))
                        << width << ": " << x << "," << y << " byte " << c;
            // Padding runs from the end of the pixel data to the next multiple of 4. Width 29 pads
            // only byte 87; width 83 pads bytes 249 to 251.
            for (uint32_t pad = 3 * width; pad % 4; ++pad)
                EXPECT_EQ(view.row(y)[pad], 0) << width << ": padding of row " << y;
        }
    }
}

// 300 dpi × 39.36 = 11808, and 72 dpi gives 2833.92, which is expected as 2834. A page without a
// resolution gives 0.
struct ResolutionCase {
    std::optional<float> dpi;
    int32_t pelsPerMetre;
};

// The same name serves as the printed parameter and as the test name, for example "300_dpi".
std::string resolutionName(const ResolutionCase& c) {
    return c.dpi ? std::to_string(int(*c.dpi)) + "_dpi" : "no_resolution";
}

void PrintTo(const ResolutionCase& c, std::ostream* os) {
    *os << resolutionName(c);
}

class Resolutions : public testing::TestWithParam<ResolutionCase> {};

TEST_P(Resolutions, DotsPerInchTimes3936) {
    TiffPage bilevel = fixtures::Page(1, 1, PHOTOMETRIC_MINISWHITE, 1);
    bilevel.samples = {0};
    // Separate planes go through the converting path, which must keep the resolution too.
    TiffPage planarRgb = fixtures::Page(1, 1, PHOTOMETRIC_RGB, 8, 3);
    planarRgb.planar = PLANARCONFIG_SEPARATE;
    planarRgb.samples = {10, 20, 30};
    // Each page is a copy, so setting its resolution leaves the two templates untouched.
    for (TiffPage page : {bilevel, planarRgb}) {
        page.resolution = GetParam().dpi;
        qb::GlobalHandle dib = loadPage(page, "resolution.tif");
        ASSERT_TRUE(dib) << "photometric " << page.photometric;
        LockedDib view(dib.get());
        EXPECT_EQ(view.header().biXPelsPerMeter, GetParam().pelsPerMetre) << page.photometric;
        EXPECT_EQ(view.header().biYPelsPerMeter, GetParam().pelsPerMetre) << page.photometric;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, Resolutions,
                         testing::Values(ResolutionCase{300.0f, 11808}, ResolutionCase{72.0f, 2834},
                                         ResolutionCase{std::nullopt, 0}),
                         [](const testing::TestParamInfo<ResolutionCase>& info) {
                             return resolutionName(info.param);
                         });

TEST(TiffLoading, OddHeightsAndStripsKeepRowsInPlace) {
    // 0 means a single strip. 7 equals the height. 2 and 3 leave a short last strip.
    for (uint32_t rowsPerStrip : {1u, 2u, 3u, 7u, 0u}) {
        TiffPage page;
        page.width = 9; // 2 bytes of 1-bit pixels, padded to 4
        page.height = 7;
        page.bitsPerSample = 1;
        page.photometric = PHOTOMETRIC_MINISBLACK;
        page.rowsPerStrip = rowsPerStrip;
        for (uint8_t y = 0; y < 7; ++y)
            page.samples.insert(page.samples.end(), {uint8_t(1u << y), 0x80});
        qb::GlobalHandle dib = loadPage(page, "odd.tif");
        ASSERT_TRUE(dib) << rowsPerStrip;
        LockedDib view(dib.get());
        for (uint32_t y = 0; y < 7; ++y) {
            EXPECT_EQ(view.row(y)[0], uint8_t(1u << y)) << "rows per strip " << rowsPerStrip;
            EXPECT_EQ(view.row(y)[1], 0x80);
            // Byte 2 lies in the row's padding and must be zero.
            EXPECT_EQ(view.row(y)[2], 0);
        }
    }
}

TEST(TiffLoading, SixteenBitGreyBecomesEightBitGrey) {
    TiffPage page = fixtures::Page(3, 2, PHOTOMETRIC_MINISBLACK, 16);
    uint16_t values[] = {0, 0x8000, 0xffff, 0x1234, 0x00ff, 0xff00};
    page.samples.resize(sizeof values);
    std::memcpy(page.samples.data(), values, sizeof values); // libtiff takes native order
    qb::GlobalHandle dib = loadPage(page, "grey16.tif");
    ASSERT_TRUE(dib);
    LockedDib view(dib.get());
    EXPECT_EQ(view.header().biBitCount, 8);
    EXPECT_EQ(view.header().biClrUsed, 256u);
    EXPECT_TRUE(sameColour(view.colour(200), bgr(200, 200, 200)));
    // Only the high byte survives: 0x8000 becomes 0x80, 0x1234 becomes 0x12, 0x00ff becomes 0, and
    // 0xff00 becomes 0xff.
    const uint8_t expected[2][3] = {{0, 0x80, 0xff}, {0x12, 0x00, 0xff}};
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(view.index(x, y), expected[y][x]) << x << "," << y;
}

// Layouts whose rows are not DIB rows come out as 24-bit pictures of the same colours.
struct ConvertedCase {
    const char* name;
    TiffPage page;
};

void PrintTo(const ConvertedCase& c, std::ostream* os) {
    *os << c.name;
}

// All of these layouts use a 6 × 5 page with no samples yet; redBluePage fills them in.
TiffPage colourPage(uint16_t photometric, uint16_t samplesPerPixel, uint16_t bits) {
    TiffPage page = fixtures::Page(6, 5, photometric, bits, samplesPerPixel);
    return page;
}

// Left half red, right half blue, in the page's own sample layout.
TiffPage redBluePage(TiffPage page) {
    for (uint32_t y = 0; y < page.height; ++y)
        for (uint32_t x = 0; x < page.width; ++x) {
            // For width 6, columns 0 to 2 are red and 3 to 5 are blue.
            bool red = x < page.width / 2;
            if (page.photometric == PHOTOMETRIC_SEPARATED) { // C, M, Y, K
                // For red, cyan is 0 and magenta and yellow are full. For blue, cyan and magenta
                // are full and yellow is 0. Black is 0 in both.
                page.samples.insert(page.samples.end(),
                                    {uint8_t(red ? 0 : 255), 255, uint8_t(red ? 255 : 0), 0});
            } else if (page.bitsPerSample == 16) {
                // The 16-bit samples go in native byte order, as libtiff takes them.
                uint16_t rgb[3] = {uint16_t(red ? 0xffff : 0), 0, uint16_t(red ? 0 : 0xffff)};
                const auto* bytes = reinterpret_cast<const uint8_t*>(rgb);
                page.samples.insert(page.samples.end(), bytes, bytes + 6);
            } else {
                page.samples.insert(page.samples.end(),
                                    {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255)});
                if (page.samplesPerPixel == 4)
                    page.samples.push_back(255);
            }
        }
    return page;
}

// Interleaved R,G,B bytes are regrouped into three whole planes by taking every third byte from
// offsets 0, 1 and 2. A 6 × 5 page gives three planes of 30 bytes each.
TiffPage separatePlanes(TiffPage page) {
    page.planar = PLANARCONFIG_SEPARATE;
    std::vector<uint8_t> planes;
    for (unsigned s = 0; s < 3; ++s)
        for (size_t i = s; i < page.samples.size(); i += 3)
            planes.push_back(page.samples[i]);
    page.samples = planes;
    return page;
}

TiffPage tiled(TiffPage page) {
    // The size is set before redBluePage fills the samples. 40 × 20 with 16-pixel tiles needs 3 ×
    // 2 tiles, and the right and bottom tiles are only partly covered.
    page.width = 40;
    page.height = 20;
    page = redBluePage(page);
    page.tileSize = 16;
    return page;
}

class ConvertedLayouts : public testing::TestWithParam<ConvertedCase> {};

TEST_P(ConvertedLayouts, ComeOutAsRgbWithTheirColours) {
    const TiffPage& page = GetParam().page;
    qb::GlobalHandle dib = loadPage(page, std::string(GetParam().name) + ".tif");
    ASSERT_TRUE(dib);
    LockedDib view(dib.get());
    EXPECT_EQ(view.header().biBitCount, 24);
    EXPECT_EQ(view.header().biWidth, int32_t(page.width));
    EXPECT_EQ(view.header().biHeight, int32_t(page.height));
    // The header must fit the block before any row is read through the view.
    ASSERT_TRUE(qb::DibFitsIn(view.header(), GlobalSize(dib.get())));
    size_t stride = qb::DibRowStride(page.width, 24);
    for (uint32_t y = 0; y < page.height; ++y) {
        for (size_t pad = page.width * 3; pad < stride; ++pad)
            EXPECT_EQ(view.row(y)[pad], 0) << y;
        // Column 0 must be red and the last column blue on every row, whatever layout the source
        // used.
        EXPECT_TRUE(sameColour(view.pixel(0, y), bgr(0, 0, 255))) << y;
        EXPECT_TRUE(sameColour(view.pixel(page.width - 1, y), bgr(255, 0, 0))) << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ConvertedLayouts,
    testing::Values(ConvertedCase{"rgb16", redBluePage(colourPage(PHOTOMETRIC_RGB, 3, 16))},
                    ConvertedCase{"rgba", redBluePage(colourPage(PHOTOMETRIC_RGB, 4, 8))},
                    ConvertedCase{"cmyk", redBluePage(colourPage(PHOTOMETRIC_SEPARATED, 4, 8))},
                    ConvertedCase{"planar",
                                  separatePlanes(redBluePage(colourPage(PHOTOMETRIC_RGB, 3, 8)))},
                    ConvertedCase{"tiled", tiled(colourPage(PHOTOMETRIC_RGB, 3, 8))}),
    fixtures::ByCaseName());

TEST(TiffLoading, TwoBitGreyIsConvertedToItsGreyLevels) {
    TiffPage page = fixtures::Page(4, 1, PHOTOMETRIC_MINISBLACK, 2);
    page.samples = {0x1b}; // 0, 1, 2, 3
    qb::GlobalHandle dib = loadPage(page, "grey2.tif");
    ASSERT_TRUE(dib);
    LockedDib view(dib.get());
    ASSERT_EQ(view.header().biBitCount, 24);
    const uint8_t levels[] = {0, 85, 170, 255};
    // The four 2-bit levels scale to 255 × v / 3: 0, 85, 170 and 255.
    for (uint32_t x = 0; x < 4; ++x)
        EXPECT_TRUE(sameColour(view.pixel(x, 0), bgr(levels[x], levels[x], levels[x]))) << x;
}

TEST(TiffLoading, MissingFilesAndPagesGiveNullWithOneMessage) {
    qb::CaptureSinks sinks;
    EXPECT_EQ(Plexi_LoadDIB(fixtures::ScratchPath("absent.tif").c_str(), 0, nullptr), nullptr);
    // Only the missing file's message is counted: the assertion runs before the two page loads
    // below.
    ASSERT_EQ(sinks.messageBoxes().size(), 1u);
    EXPECT_EQ(sinks.messageBoxes()[0].caption, "TIFFOpen Error");
    EXPECT_EQ(sinks.messageBoxes()[0].icon, qb::MessageIcon::Exclamation);

    TiffPage page;
    page.samples = {0};
    std::string path = fixtures::ScratchPath("one_page.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, {page}));
    // A one-page file rejects both page 1 and page -1.
    EXPECT_EQ(Plexi_LoadDIB(path.c_str(), 1, nullptr), nullptr);
    EXPECT_EQ(Plexi_LoadDIB(path.c_str(), -1, nullptr), nullptr);
}

TEST(TiffLoading, AStripThatCannotBeDecodedFailsThePage) {
    TiffPage page;
    page.width = 64;
    page.height = 64;
    // 64 rows in 16-row strips give four LZW strips, and strip index 2 is the third.
    page.compression = COMPRESSION_LZW;
    page.rowsPerStrip = 16;
    page.samples.assign(64 * 64, 0x55);
    std::string path = fixtures::ScratchPath("broken_strip.tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, {page}));
    { // overwrite the third strip's data with garbage
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        uint64_t offset = TIFFGetStrileOffset(tiff, 2);
        uint64_t length = TIFFGetStrileByteCount(tiff, 2);
        TIFFClose(tiff);
        FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, long(offset), SEEK_SET);
        // Garbage of the same length keeps every strip's offset and byte count valid, so only
        // decoding that one strip fails.
        std::vector<uint8_t> garbage(length, 0xff);
        std::fwrite(garbage.data(), 1, garbage.size(), file);
        std::fclose(file);
    }
    qb::CaptureSinks sinks;
    EXPECT_EQ(Plexi_LoadDIB(path.c_str(), 0, nullptr), nullptr);
    // Decoding the damaged strip must fail the whole page and raise at least one message.
    EXPECT_GE(sinks.messageBoxes().size(), 1u);
}

} // namespace
