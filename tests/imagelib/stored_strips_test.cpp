// Uncompressed RGB pages are read from the file's own bytes. What comes out must be exactly what
// libtiff's own strip reader gives, for whole files and for damaged strip tables alike: the same
// pixels in BGR order, or null with libtiff's complaint. Compressed RGB pages for comparison.
#include "stored_strips.h"
#include "support/case_names.h"
#include "support/fixtures.h"

#include "platform/sinks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <tiffio.h>
#include <vector>

using fixtures::LockedDib;

namespace {

uint8_t sample(uint32_t x, uint32_t y, uint32_t c) {
    return static_cast<uint8_t>(7 * x + 31 * y + 101 * c + (x * y) % 5);
}

struct Layout {
    uint32_t width, height, rowsPerStrip;
    uint16_t fillOrder;
    uint16_t compression = COMPRESSION_NONE;
};

bool writeRgb(const std::string& path, const Layout& layout) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, layout.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, layout.rowsPerStrip);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, layout.fillOrder);
    std::vector<uint8_t> row(size_t(layout.width) * 3);
    bool written = true;
    for (uint32_t y = 0; y < layout.height && written; ++y) {
        for (uint32_t x = 0; x < layout.width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                row[3 * x + c] = sample(x, y, c);
        written = TIFFWriteScanline(tiff, row.data(), y, 0) >= 0;
    }
    TIFFClose(tiff);
    return written;
}

// Rewrites one entry of the first directory's strip offsets (273) or byte counts (279) in a
// little-endian classic TIFF, as libtiff writes them here.
bool patchStrile(const std::string& path, uint16_t tag, uint32_t strip, uint32_t value) {
    FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    auto readAt = [&](long at, void* to, size_t n) {
        return std::fseek(file, at, SEEK_SET) == 0 && std::fread(to, 1, n, file) == n;
    };
    bool done = false;
    uint32_t ifd = 0;
    uint16_t entries = 0;
    if (readAt(4, &ifd, 4) && readAt(long(ifd), &entries, 2)) {
        for (uint16_t i = 0; i < entries && !done; ++i) {
            uint8_t entry[12];
            if (!readAt(long(ifd + 2 + 12 * i), entry, 12))
                break;
            uint16_t entryTag, type;
            uint32_t count, where;
            std::memcpy(&entryTag, entry, 2);
            std::memcpy(&type, entry + 2, 2);
            std::memcpy(&count, entry + 4, 4);
            std::memcpy(&where, entry + 8, 4);
            if (entryTag != tag || strip >= count)
                continue;
            size_t size = type == TIFF_SHORT ? 2 : 4;
            long at = count * size <= 4 ? long(ifd + 2 + 12 * i + 8) : long(where);
            at += long(strip * size);
            uint16_t shortValue = static_cast<uint16_t>(value);
            done = std::fseek(file, at, SEEK_SET) == 0 &&
                   std::fwrite(size == 2 ? static_cast<void*>(&shortValue) : &value, 1, size,
                               file) == size;
        }
    }
    return std::fclose(file) == 0 && done;
}

long fileSize(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return -1;
    std::fseek(file, 0, SEEK_END);
    long size = std::ftell(file);
    std::fclose(file);
    return size;
}

void quiet(const char*, const char*, va_list) {}

// The page as libtiff's strip reader decodes it (rows of R,G,B, top first), or nothing when a
// strip cannot be read.
std::optional<std::vector<uint8_t>> decodeWithLibtiff(const std::string& path) {
    TIFFErrorHandler previous = TIFFSetErrorHandler(quiet);
    std::optional<std::vector<uint8_t>> page;
    if (TIFF* tiff = TIFFOpen(path.c_str(), "r")) {
        uint32_t width = 0, height = 0, rowsPerStrip = 0;
        TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        size_t rowBytes = size_t(width) * 3;
        page.emplace(rowBytes * height);
        for (uint32_t first = 0; first < height && page; first += rowsPerStrip) {
            tmsize_t wanted = tmsize_t(std::min(rowsPerStrip, height - first) * rowBytes);
            if (TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, first, 0),
                                     page->data() + first * rowBytes, wanted) != wanted)
                page.reset();
        }
        TIFFClose(tiff);
    }
    TIFFSetErrorHandler(previous);
    return page;
}

// Loads the page and compares it with libtiff's decode: every pixel in BGR order, zero padding,
// and no message; or null with at least one message when libtiff cannot read a strip.
void expectSameAsLibtiff(const std::string& path, const Layout& layout) {
    std::optional<std::vector<uint8_t>> expected = decodeWithLibtiff(path);
    qb::CaptureSinks sinks;
    qb::GlobalHandle dib(Plexi_LoadDIB(path.c_str(), 0, nullptr));
    if (!expected) {
        EXPECT_FALSE(dib);
        EXPECT_GE(sinks.messageBoxes().size(), 1u);
        return;
    }
    ASSERT_TRUE(dib);
    EXPECT_TRUE(sinks.messageBoxes().empty());
    LockedDib view(dib.get());
    ASSERT_EQ(view.header().biBitCount, 24);
    size_t rowBytes = size_t(layout.width) * 3;
    size_t stride = qb::DibRowStride(layout.width, 24);
    for (uint32_t y = 0; y < layout.height; ++y) {
        const uint8_t* want = expected->data() + y * rowBytes;
        for (uint32_t x = 0; x < layout.width; ++x)
            for (uint32_t c = 0; c < 3; ++c)
                ASSERT_EQ(view.row(y)[3 * x + c], want[3 * x + 2 - c])
                    << "pixel " << x << "," << y << " byte " << c;
        for (size_t pad = rowBytes; pad < stride; ++pad)
            ASSERT_EQ(view.row(y)[pad], 0) << "padding of row " << y;
    }
}

struct WholeCase {
    const char* name;
    Layout layout;
};

void PrintTo(const WholeCase& c, std::ostream* os) {
    *os << c.name;
}

class StoredRgbPages : public testing::TestWithParam<WholeCase> {};

TEST_P(StoredRgbPages, MatchLibtiffPixelForPixel) {
    const WholeCase& c = GetParam();
    std::string path = fixtures::ScratchPath(std::string(c.name) + ".tif");
    ASSERT_TRUE(writeRgb(path, c.layout));
    std::optional<std::vector<uint8_t>> decoded = decodeWithLibtiff(path);
    ASSERT_TRUE(decoded);
    // The oracle itself: libtiff gives back the samples written (in either bit order).
    EXPECT_EQ((*decoded)[3 * c.layout.width * 2 + 3 + 2], sample(1, 2, 2));
    expectSameAsLibtiff(path, c.layout);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, StoredRgbPages,
    testing::Values(
        // Rows of 12 bytes need no padding; a last strip of one row.
        WholeCase{"no_padding", {4, 7, 3, FILLORDER_MSB2LSB}},
        WholeCase{"padding", {5, 7, 3, FILLORDER_MSB2LSB}},
        // Long enough for the word swap, with a tail of single pixels and padding.
        WholeCase{"wide_with_tail", {37, 9, 4, FILLORDER_MSB2LSB}},
        WholeCase{"one_strip", {40, 5, 5, FILLORDER_MSB2LSB}},
        WholeCase{"one_row_strips", {19, 4, 1, FILLORDER_MSB2LSB}},
        // Rows longer than one run of the swap's mask tables, with and without padding.
        WholeCase{"several_runs", {300, 3, 2, FILLORDER_MSB2LSB}},
        WholeCase{"several_runs_padding", {301, 3, 2, FILLORDER_MSB2LSB}},
        // Compressed strips are decoded by libtiff, in place in the DIB when rows need no padding.
        WholeCase{"lzw_in_place", {300, 5, 2, FILLORDER_MSB2LSB, COMPRESSION_LZW}},
        WholeCase{"lzw_padding", {301, 5, 2, FILLORDER_MSB2LSB, COMPRESSION_LZW}},
        // libtiff reverses the bits of every byte of a page in the other order.
        WholeCase{"reversed_fill_order", {21, 5, 2, FILLORDER_LSB2MSB}}),
    fixtures::ByCaseName());

// A damaged strip table: `tag` entry of `strip` set to `value(fileSize, rowBytes)`.
struct DamageCase {
    const char* name;
    uint16_t tag;
    uint32_t strip;
    uint32_t (*value)(uint32_t fileSize, uint32_t stripBytes);
    bool loads; // whether libtiff can still read every strip
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedStripTables : public testing::TestWithParam<DamageCase> {};

constexpr Layout kDamaged{29, 10, 4, FILLORDER_MSB2LSB}; // strips of 4, 4 and 2 rows

TEST_P(DamagedStripTables, GiveWhatLibtiffGives) {
    const DamageCase& c = GetParam();
    std::string path = fixtures::ScratchPath(std::string(c.name) + ".tif");
    ASSERT_TRUE(writeRgb(path, kDamaged));
    uint32_t stripBytes = kDamaged.width * 3 * kDamaged.rowsPerStrip;
    ASSERT_TRUE(patchStrile(path, c.tag, c.strip, c.value(uint32_t(fileSize(path)), stripBytes)));
    EXPECT_EQ(decodeWithLibtiff(path).has_value(), c.loads) << "the damage is not what we meant";
    expectSameAsLibtiff(path, kDamaged);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, DamagedStripTables,
    testing::Values(
        DamageCase{"offset_past_end", TIFFTAG_STRIPOFFSETS, 1,
                   [](uint32_t size, uint32_t) { return size + 100; }, false},
        DamageCase{"strip_runs_off_the_end", TIFFTAG_STRIPOFFSETS, 1,
                   [](uint32_t size, uint32_t bytes) { return size - bytes / 2; }, false},
        // Counts of the first strips that differ make libtiff guess them all from the size.
        DamageCase{"count_one_short", TIFFTAG_STRIPBYTECOUNTS, 0,
                   [](uint32_t, uint32_t bytes) { return bytes - 1; }, false},
        DamageCase{"last_strip_short", TIFFTAG_STRIPBYTECOUNTS, 2,
                   [](uint32_t, uint32_t bytes) { return bytes / 2 - 1; }, false},
        DamageCase{"count_zero", TIFFTAG_STRIPBYTECOUNTS, 1, [](uint32_t, uint32_t) { return 0u; },
                   false},
        // Two strips sharing their bytes still decode.
        DamageCase{"strips_share_bytes", TIFFTAG_STRIPOFFSETS, 1,
                   [](uint32_t, uint32_t) { return 8u; }, true}),
    fixtures::ByCaseName());

// The stored bytes are handed out only when the recorded strip covers them inside the file.
TEST(StoredStrips, StripBoundsFollowTheFile) {
    std::string path = fixtures::ScratchPath("bounds.tif");
    ASSERT_TRUE(writeRgb(path, kDamaged));
    uint32_t stripBytes = kDamaged.width * 3 * kDamaged.rowsPerStrip;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    {
        plexi::StoredStrips strips = plexi::StoredStrips::Map(tiff);
        ASSERT_TRUE(strips);
        const uint8_t* first = strips.strip(0, stripBytes);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first[0], sample(0, 0, 0));
        EXPECT_EQ(first[stripBytes - 1], sample(kDamaged.width - 1, 3, 2));
        EXPECT_EQ(strips.strip(0, stripBytes + 1), nullptr); // more than the strip holds
        EXPECT_NE(strips.strip(2, stripBytes / 2), nullptr);
        EXPECT_EQ(strips.strip(3, 1), nullptr); // no such strip
        EXPECT_EQ(strips.strip(0, 0), nullptr);
        plexi::StoredStrips moved = std::move(strips);
        EXPECT_FALSE(strips);
        EXPECT_EQ(moved.strip(0, stripBytes), first);
    }
    // Compressed pages have no stored rows.
    TIFFClose(tiff);
    std::string packed = fixtures::ScratchPath("packed.tif");
    fixtures::TiffPage page = fixtures::Page(4, 4, PHOTOMETRIC_RGB, 8, 3);
    page.compression = COMPRESSION_PACKBITS;
    page.samples.assign(4 * 4 * 3, 9);
    ASSERT_TRUE(fixtures::WriteTiff(packed, {page}));
    tiff = TIFFOpen(packed.c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    EXPECT_FALSE(plexi::StoredStrips::Map(tiff));
    TIFFClose(tiff);
}

} // namespace
