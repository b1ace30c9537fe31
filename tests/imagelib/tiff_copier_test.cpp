// The TIFF page copier through Plexi_SaveTIFF: strip and tile layouts, codecs, tags, and the
// refusals that must leave no file behind.
#include "support/copier_checks.h"
#include "support/fixtures.h"

#include "plexi.h"
#include "tiff_copier.h"
#include "tiff_copy_strategy.h"

#include "platform/sinks.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace copier_checks;
using fixtures::ScratchPath;
using fixtures::TiffPage;

namespace {

constexpr char kLzwMessage[] =
    "LZW compression no longer supported due to Unisys patent enforcement";

// Builds an 8-bit, one-sample page whose `width * height` bytes come from Pattern. Photometric and
// planar keep TiffPage's defaults. A `rowsPerStrip` of 0 asks WriteTiff for one strip holding
// every row.
TiffPage GreyPage(uint32_t width, uint32_t height, uint32_t rowsPerStrip, uint16_t compression) {
    TiffPage page;
    page.width = width;
    page.height = height;
    page.rowsPerStrip = rowsPerStrip;
    page.compression = compression;
    page.samples = Pattern(size_t(width) * height);
    return page;
}

// The page always has 7 rows per strip, so a 20-row page spans three strips and the last one is
// short. When `planar` is separate, WriteTiff reads the same Pattern bytes as three whole planes,
// one after the other, instead of interleaved R,G,B.
TiffPage RgbPage(uint32_t width, uint32_t height, uint16_t planar, uint32_t tileSize = 0) {
    TiffPage page = fixtures::Page(width, height, PHOTOMETRIC_RGB, 8, 3);
    page.planar = planar;
    page.tileSize = tileSize;
    page.rowsPerStrip = 7;
    page.samples = Pattern(size_t(width) * height * 3, 5);
    return page;
}

// Bilevel page: horizontal bands, so that CCITT coding has work to do.
TiffPage BilevelPage(uint32_t width, uint32_t height, uint16_t compression) {
    TiffPage page = fixtures::Page(width, height, PHOTOMETRIC_MINISWHITE, 1);
    page.compression = compression;
    // Each row packs 8 one-bit pixels per byte, rounded up. For example, width 1728 gives 216
    // bytes, which is the row stride Group4KeepsItsFaxTags uses by hand.
    size_t rowBytes = (width + 7) / 8;
    page.samples.resize(rowBytes * height);
    // Each group of three rows shares one pattern, and the 0xF0 byte moves one byte along per
    // group. Row 0 has 0xF0 at bytes 0, 4, 8 and so on, and row 3 has it at bytes 3, 7 and so on.
    for (uint32_t y = 0; y < height; ++y)
        for (size_t x = 0; x < rowBytes; ++x)
            page.samples[y * rowBytes + x] = (y / 3 + x) % 4 == 0 ? 0xF0 : 0x00;
    return page;
}

// The copier's first save in a process decides whether later outputs are tiled, as
// TiledFirstCopyMakesLaterCopiesTiled shows. SetUp therefore clears that choice before each test.
// Saves made inside a single test still affect the ones that follow.
class TiffCopier : public ::testing::Test {
protected:
    void SetUp() override { plexi::outputTiled = plexi::OutputTiling::Undecided; }

    // Saves page 0 of `source` to a fresh path and returns that path.
    std::string save(const std::string& source, const std::string& name) {
        std::string target = ScratchPath(name);
        // Plexi_SaveTIFF returns 0 and leaves an existing target untouched, as
        // SaveRefusesExistingTargetAndMissingPage checks. A file left by an earlier save under the
        // same name would therefore turn this save into a refusal.
        std::remove(target.c_str());
        // This uses EXPECT rather than ASSERT, so the path is still returned. The caller's later
        // check on the opened output then fails in its own place.
        EXPECT_EQ(Plexi_SaveTIFF(source.c_str(), 0, target.c_str()), 1) << name;
        return target;
    }
};

// Each case pairs a source page with what the copy must show: the output compression, the output
// rows per strip, and whether the LZW message box appears.
struct LayoutCase {
    const char* name;
    TiffPage page;
    uint16_t compression;  // expected on the output
    uint32_t rowsPerStrip; // expected on the output
    bool lzwMessage;
};

TEST_F(TiffCopier, StripLayoutsAndCodecs) {
    // The LZW source is rewritten uncompressed and raises the message. The Group 4 page comes out
    // with all 60 rows in one strip, and both RGB pages keep their 7-row strips.
    const LayoutCase cases[] = {
        // One strip of width 1000 gets the default strip size: 8192 / 1000 rows.
        {"single-strip", GreyPage(1000, 40, 0xFFFFFFFF, COMPRESSION_NONE), COMPRESSION_NONE, 8,
         false},
        {"sixteen-rows", GreyPage(300, 50, 16, COMPRESSION_NONE), COMPRESSION_NONE, 16, false},
        {"packbits", GreyPage(300, 50, 16, COMPRESSION_PACKBITS), COMPRESSION_PACKBITS, 16, false},
        {"lzw-stored-plain", GreyPage(200, 30, 10, COMPRESSION_LZW), COMPRESSION_NONE, 10, true},
        {"group4", BilevelPage(1728, 60, COMPRESSION_CCITTFAX4), COMPRESSION_CCITTFAX4, 60, false},
        {"rgb-separate", RgbPage(33, 20, PLANARCONFIG_SEPARATE), COMPRESSION_NONE, 7, false},
        {"rgb-contig", RgbPage(33, 20, PLANARCONFIG_CONTIG), COMPRESSION_NONE, 7, false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects striped output (TIFFIsTiled must be false). Without this reset, one
        // case's save could fix the tiling for the next.
        plexi::outputTiled = plexi::OutputTiling::Undecided;
        std::string source = ScratchPath(std::string(c.name) + "-in.tif");
        ASSERT_TRUE(fixtures::WriteTiff(source, {c.page}));
        // The sinks are created before the save, so any message box the copier raises for this
        // case is collected here instead of being shown.
        qb::CaptureSinks sinks;
        std::string target = save(source, std::string(c.name) + "-out.tif");

        Tiff in = OpenPage(source), out = OpenPage(target);
        ASSERT_TRUE(in && out);
        EXPECT_EQ(Tag16(out.get(), TIFFTAG_COMPRESSION), c.compression);
        EXPECT_EQ(Tag32(out.get(), TIFFTAG_ROWSPERSTRIP), c.rowsPerStrip);
        EXPECT_EQ(Tag16(out.get(), TIFFTAG_PLANARCONFIG), c.page.planar);
        EXPECT_FALSE(TIFFIsTiled(out.get()));
        // Rows are compared only for contiguous pages. Separate planes are checked plane by plane
        // in SeparatePlanesKeepEveryPlane.
        if (c.page.planar == PLANARCONFIG_CONTIG) {
            EXPECT_EQ(DecodedRows(out.get()), DecodedRows(in.get()));
        }
        EXPECT_EQ(PeerComplaints(target), "");

        bool sawLzw = false;
        // A box counts only when both its text and its caption, "<target> Error", match.
        for (const qb::MessageBoxRequest& box : sinks.messageBoxes())
            sawLzw |= box.text == kLzwMessage && box.caption == target + " Error";
        EXPECT_EQ(sawLzw, c.lzwMessage);
        // This also pins the total: exactly one box for the LZW case, and none for any other.
        EXPECT_EQ(sinks.messageBoxes().size(), c.lzwMessage ? 1u : 0u);
    }
}

TEST_F(TiffCopier, SeparatePlanesKeepEveryPlane) {
    TiffPage page = RgbPage(21, 9, PLANARCONFIG_SEPARATE);
    std::string source = ScratchPath("planes-in.tif");
    ASSERT_TRUE(fixtures::WriteTiff(source, {page}));
    std::string target = save(source, "planes-out.tif");
    Tiff out = OpenPage(target);
    ASSERT_TRUE(out);
    // Each row of one plane holds 21 bytes, one 8-bit sample per pixel across the 21-pixel width.
    std::vector<uint8_t> plane(21);
    for (uint16_t s = 0; s < 3; ++s)
        for (uint32_t y = 0; y < 9; ++y) {
            ASSERT_GE(TIFFReadScanline(out.get(), plane.data(), y, s), 0);
            // Plane `s` starts `s * 9` rows into the samples, so row `y` of plane `s` begins at
            // `(s * 9 + y) * 21`. For example, plane 1, row 2 begins at byte 231.
            EXPECT_EQ(0, std::memcmp(plane.data(), &page.samples[(s * 9 + y) * 21], 21));
        }
}

// Decoded pixels, whatever the page's layout.
std::vector<uint32_t> RgbaPixels(TIFF* tiff) {
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> pixels(size_t(width) * height);
    // The last argument makes libtiff stop at the first read error. The empty result then trips
    // the callers' check on `before`.
    if (!TIFFReadRGBAImage(tiff, width, height, pixels.data(), 1))
        return {};
    return pixels;
}

TEST_F(TiffCopier, SeparatePlanesThroughTiles) {
    // A tiled first copy makes this process's copies tiled: the planes of the tiled page are
    // read from tiles, and those of the striped page after it are written to tiles.
    struct Case {
        const char* name;
        TiffPage page;
    };
    for (const Case& c : {Case{"planes-tiled", RgbPage(70, 50, PLANARCONFIG_SEPARATE, 32)},
                          Case{"planes-striped", RgbPage(45, 21, PLANARCONFIG_SEPARATE)}}) {
        SCOPED_TRACE(c.name);
        std::string source = ScratchPath(std::string(c.name) + ".tif");
        ASSERT_TRUE(fixtures::WriteTiff(source, {c.page}));
        std::string target = save(source, std::string(c.name) + "-out.tif");
        Tiff in = OpenPage(source), out = OpenPage(target);
        ASSERT_TRUE(in && out);
        EXPECT_TRUE(TIFFIsTiled(out.get()));
        EXPECT_EQ(Tag16(out.get(), TIFFTAG_PLANARCONFIG), PLANARCONFIG_SEPARATE);
        std::vector<uint32_t> before = RgbaPixels(in.get());
        ASSERT_FALSE(before.empty());
        // Comparing decoded RGBA pixels lets a tiled output be checked against a striped source
        // regardless of how either one is laid out.
        EXPECT_EQ(RgbaPixels(out.get()), before);
        // Only tiffinfo: tiffcp cannot read separate planes from tiles wider than the image,
        // not even from files it wrote itself.
        ToolResult info = RunTool("tiffinfo -D '" + target + "'");
        EXPECT_EQ(info.status, 0);
        EXPECT_EQ(info.errors, "");
    }
}

TEST_F(TiffCopier, Group4KeepsItsFaxTags) {
    std::string source = ScratchPath("fax-in.tif");
    {
        // The file is written directly through libtiff because TiffPage has no fields for the fax
        // tags whose survival is checked below.
        Tiff tiff(TIFFOpen(source.c_str(), "w"));
        ASSERT_TRUE(tiff);
        TiffPage page = BilevelPage(1728, 40, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGEWIDTH, page.width);
        TIFFSetField(tiff.get(), TIFFTAG_IMAGELENGTH, page.height);
        TIFFSetField(tiff.get(), TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff.get(), TIFFTAG_GROUP4OPTIONS, 0u);
        TIFFSetField(tiff.get(), TIFFTAG_CLEANFAXDATA, CLEANFAXDATA_REGENERATED);
        TIFFSetField(tiff.get(), TIFFTAG_BADFAXLINES, 3u);
        TIFFSetField(tiff.get(), TIFFTAG_CONSECUTIVEBADFAXLINES, 2u);
        TIFFSetField(tiff.get(), TIFFTAG_XRESOLUTION, 204.0);
        TIFFSetField(tiff.get(), TIFFTAG_YRESOLUTION, 196.0);
        TIFFSetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff.get(), TIFFTAG_SOFTWARE, "fax test");
        // A single strip holds all 40 rows. Each scan line is taken at a stride of 216 bytes, that
        // is (1728 + 7) / 8.
        TIFFSetField(tiff.get(), TIFFTAG_ROWSPERSTRIP, page.height);
        for (uint32_t y = 0; y < page.height; ++y)
            ASSERT_GE(TIFFWriteScanline(tiff.get(), &page.samples[y * 216], y, 0), 0);
    }
    std::string target = save(source, "fax-out.tif");
    Tiff in = OpenPage(source), out = OpenPage(target);
    ASSERT_TRUE(in && out);
    EXPECT_EQ(Tag16(out.get(), TIFFTAG_COMPRESSION), COMPRESSION_CCITTFAX4);
    EXPECT_EQ(Tag32(out.get(), TIFFTAG_GROUP4OPTIONS), 0u);
    EXPECT_EQ(Tag16(out.get(), TIFFTAG_CLEANFAXDATA), CLEANFAXDATA_REGENERATED);
    EXPECT_EQ(Tag32(out.get(), TIFFTAG_BADFAXLINES), 3u);
    EXPECT_EQ(Tag32(out.get(), TIFFTAG_CONSECUTIVEBADFAXLINES), 2u);
    EXPECT_EQ(Tag16(out.get(), TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_MINISWHITE);
    EXPECT_EQ(TagText(out.get(), TIFFTAG_SOFTWARE), "fax test");
    float x = 0, y = 0;
    ASSERT_TRUE(TIFFGetField(out.get(), TIFFTAG_XRESOLUTION, &x));
    ASSERT_TRUE(TIFFGetField(out.get(), TIFFTAG_YRESOLUTION, &y));
    // 204 and 196 are exact in float, so an exact comparison is sound after the tags are read back
    // as float.
    EXPECT_EQ(x, 204.0f);
    EXPECT_EQ(y, 196.0f);
    EXPECT_EQ(DecodedRows(out.get()), DecodedRows(in.get()));
    EXPECT_EQ(PeerComplaints(target), "");
}

TEST_F(TiffCopier, TiledFirstCopyMakesLaterCopiesTiled) {
    std::string tiled = ScratchPath("tiled-in.tif");
    std::string striped = ScratchPath("striped-in.tif");
    ASSERT_TRUE(fixtures::WriteTiff(tiled, {RgbPage(70, 50, PLANARCONFIG_CONTIG, 32)}));
    ASSERT_TRUE(fixtures::WriteTiff(striped, {GreyPage(300, 40, 16, COMPRESSION_NONE)}));

    // The tiled source is saved first, so this save fixes tiled output for the rest of the test.
    std::string first = save(tiled, "tiled-out.tif");
    std::string second = save(striped, "striped-after-tiled.tif");
    EXPECT_EQ(plexi::outputTiled, plexi::OutputTiling::Tiled);

    Tiff out1 = OpenPage(first), out2 = OpenPage(second);
    Tiff in1 = OpenPage(tiled), in2 = OpenPage(striped);
    ASSERT_TRUE(out1 && out2 && in1 && in2);
    EXPECT_TRUE(TIFFIsTiled(out1.get()));
    EXPECT_EQ(Tag32(out1.get(), TIFFTAG_TILEWIDTH), 32u);
    EXPECT_TRUE(TIFFIsTiled(out2.get()));
    // The output keeps the 32-pixel tiles of a tiled source. A striped source written after the
    // choice is made gets 256 by 256 tiles.
    EXPECT_EQ(Tag32(out2.get(), TIFFTAG_TILEWIDTH), 256u);
    EXPECT_EQ(Tag32(out2.get(), TIFFTAG_TILELENGTH), 256u);
    EXPECT_EQ(DecodedRows(out1.get()), DecodedRows(in1.get()));
    EXPECT_EQ(DecodedRows(out2.get()), DecodedRows(in2.get()));
    EXPECT_EQ(PeerComplaints(first), "");
    EXPECT_EQ(PeerComplaints(second), "");
}

TEST_F(TiffCopier, TiledInputToStripsAfterStripedFirstCopy) {
    std::string striped = ScratchPath("first-striped.tif");
    std::string tiled = ScratchPath("then-tiled.tif");
    ASSERT_TRUE(fixtures::WriteTiff(striped, {GreyPage(40, 10, 5, COMPRESSION_NONE)}));
    ASSERT_TRUE(fixtures::WriteTiff(tiled, {RgbPage(70, 50, PLANARCONFIG_CONTIG, 32)}));
    // Saving a striped page first fixes striped output, so the tiled page saved next must come out
    // in strips.
    save(striped, "first-striped-out.tif");
    std::string target = save(tiled, "then-tiled-out.tif");
    Tiff in = OpenPage(tiled), out = OpenPage(target);
    ASSERT_TRUE(in && out);
    EXPECT_FALSE(TIFFIsTiled(out.get()));
    EXPECT_EQ(DecodedRows(out.get()), DecodedRows(in.get()));
    EXPECT_EQ(PeerComplaints(target), "");
}

TEST_F(TiffCopier, JpegYCbCrPagesKeepTheirColours) {
    struct Case {
        const char* name;
        uint32_t tileSize;
    };
    // One source is written in 16-row strips and one in 32-pixel tiles.
    for (Case c : {Case{"strips", 0}, Case{"tiles", 32}}) {
        SCOPED_TRACE(c.name);
        // This reset is needed because the tiled case would otherwise make the following output
        // tiled.
        plexi::outputTiled = plexi::OutputTiling::Undecided;
        TiffPage page = RgbPage(64, 48, PLANARCONFIG_CONTIG, c.tileSize);
        page.rowsPerStrip = 16;
        for (size_t i = 0; i < page.samples.size(); ++i) // smooth, so JPEG keeps it closely
            page.samples[i] = static_cast<uint8_t>((i / 3 % 64) * 3 + (i % 3) * 40);
        page.compression = COMPRESSION_JPEG;
        page.photometric = PHOTOMETRIC_YCBCR;
        std::string source = ScratchPath(std::string("ycbcr-") + c.name + ".tif");
        ASSERT_TRUE(fixtures::WriteTiff(source, {page}));
        std::string target = save(source, std::string("ycbcr-") + c.name + "-out.tif");
        Tiff in = OpenPage(source), out = OpenPage(target);
        ASSERT_TRUE(in && out);
        EXPECT_EQ(Tag16(out.get(), TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
        EXPECT_EQ(Tag16(out.get(), TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_YCBCR);
        // JPEGCOLORMODE_RGB has libtiff convert YCbCr to R,G,B while decoding. Setting it on both
        // handles lets the two pages be compared byte for byte.
        TIFFSetField(in.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(out.get(), TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        std::vector<uint8_t> before = DecodedRows(in.get()), after = DecodedRows(out.get());
        // The page decodes to 64 × 48 × 3 = 9216 bytes.
        ASSERT_EQ(before.size(), 64u * 48 * 3);
        ASSERT_EQ(after.size(), before.size());
        int worst = 0;
        for (size_t i = 0; i < before.size(); ++i)
            worst = std::max(worst, std::abs(int(before[i]) - int(after[i])));
        EXPECT_LE(worst, 24); // one more JPEG generation, not garbled colours
        EXPECT_EQ(PeerComplaints(target, c.tileSize == 0), "");
    }
}

// Reading the table: in the first two fields, C,S gives SplitSamples and S,C gives JoinSamples.
// With both contiguous, the last flag chooses strips over rows. Either the third or fourth flag
// set yields ThroughBuffer, even when the other fields would choose differently. A planar value of
// 3, which is neither configuration, yields None.
TEST(CopyStrategyChoice, ByLayouts) {
    using plexi::CopyStrategy;
    constexpr uint16_t C = PLANARCONFIG_CONTIG, S = PLANARCONFIG_SEPARATE;
    struct Row {
        plexi::StrategyCase c;
        CopyStrategy expected;
    };
    const Row rows[] = {
        {{C, C, false, false, false}, CopyStrategy::ContigRows},
        {{C, C, false, false, true}, CopyStrategy::ContigStrips},
        {{C, S, false, false, true}, CopyStrategy::SplitSamples},
        {{S, C, false, false, false}, CopyStrategy::JoinSamples},
        {{S, S, false, false, true}, CopyStrategy::SeparateRows},
        {{C, C, true, false, true}, CopyStrategy::ThroughBuffer},
        {{C, C, false, true, false}, CopyStrategy::ThroughBuffer},
        {{S, C, true, true, true}, CopyStrategy::ThroughBuffer},
        {{3, C, false, false, false}, CopyStrategy::None},
    };
    for (const Row& row : rows)
        EXPECT_EQ(plexi::ChooseCopyStrategy(row.c), row.expected);
}

// Reads the whole file as raw bytes. The result is empty when the file cannot be opened.
std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(TiffCopier, SaveRefusesExistingTargetAndMissingPage) {
    std::string source = ScratchPath("two-pages.tif");
    // Both pages are 8 × 8 uncompressed grey (compression 1 is COMPRESSION_NONE), so page indices
    // 0 and 1 are valid and 2 is not.
    ASSERT_TRUE(fixtures::WriteTiff(source, {GreyPage(8, 8, 0, 1), GreyPage(8, 8, 0, 1)}));
    std::string existing = ScratchPath("existing.tif");
    std::ofstream(existing) << "keep me";

    // An existing target makes the save fail and keeps its contents, as the next line checks.
    EXPECT_EQ(Plexi_SaveTIFF(source.c_str(), 0, existing.c_str()), 0);
    EXPECT_EQ(FileText(existing), "keep me");

    struct Refusal {
        const char* source;
        int32_t page;
    };
    std::string missing = ScratchPath("no-such.tif");
    // Each refusal must return 0 and create no file: pages 3 and 2 are past the end, -1 is
    // negative, and the last source does not exist.
    for (Refusal r : {Refusal{source.c_str(), 3}, Refusal{source.c_str(), 2},
                      Refusal{source.c_str(), -1}, Refusal{missing.c_str(), 0}}) {
        std::string target = ScratchPath("never-made.tif");
        // This collects any message the refusals raise, so none is shown; the messages themselves
        // are not checked.
        qb::CaptureSinks quiet;
        EXPECT_EQ(Plexi_SaveTIFF(r.source, r.page, target.c_str()), 0) << r.page;
        EXPECT_FALSE(Exists(target));
    }
    std::string second = ScratchPath("second-page.tif");
    // The second page, index 1, saves successfully, which shows pages are counted from 0.
    EXPECT_EQ(Plexi_SaveTIFF(source.c_str(), 1, second.c_str()), 1);
}

// An uncompressed page whose only strip holds fewer bytes than the page needs.
std::string TruncatedStripFile(const std::string& name) {
    std::string path = ScratchPath(name);
    Tiff tiff(TIFFOpen(path.c_str(), "w"));
    // A 100 × 100 8-bit grey page needs 10,000 bytes, but the raw strip written below holds only
    // 5000.
    SetRawGreyPage(tiff.get(), 100, 100, COMPRESSION_NONE, 100);
    std::vector<uint8_t> half = Pattern(5000);
    TIFFWriteRawStrip(tiff.get(), 0, half.data(), static_cast<tmsize_t>(half.size()));
    return path;
}

TEST_F(TiffCopier, DamagedPageFailsTheCopyAndLeavesNoFile) {
    struct Damaged {
        const char* name;
        std::string path;
        bool tiledOutput;
    };
    const Damaged cases[] = {
        {"short-strip", TruncatedStripFile("short-strip.tif"), false},
        {"short-packbits", TruncatedPackBitsFile("short-packbits.tif", 200), false},
        {"short-packbits-to-tiles", TruncatedPackBitsFile("short-packbits2.tif", 200), true},
    };
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.name);
        // The tiling choice is fixed per case, so truncated input is refused both when writing
        // strips and when writing tiles.
        plexi::outputTiled =
            c.tiledOutput ? plexi::OutputTiling::Tiled : plexi::OutputTiling::Striped;
        std::string target = ScratchPath(std::string(c.name) + "-out.tif");
        qb::CaptureSinks sinks;
        EXPECT_EQ(Plexi_SaveTIFF(c.path.c_str(), 0, target.c_str()), 0);
        // A failed copy must not leave a partial output file behind.
        EXPECT_FALSE(Exists(target));
        EXPECT_FALSE(sinks.messageBoxes().empty()); // libtiff said why
    }
}

TEST(SaveBmp, PixelOffsetsFollowTheColourTable) {
    struct Case {
        const char* name;
        TiffPage page;
        uint32_t pixelOffset;
        uint16_t bitCount;
    };
    // Setting `rowsPerStrip` to 0 puts the whole RGB page in one strip.
    TiffPage rgb = RgbPage(5, 4, PLANARCONFIG_CONTIG);
    rgb.rowsPerStrip = 0;
    TiffPage palette = GreyPage(6, 3, 0, COMPRESSION_NONE);
    palette.photometric = PHOTOMETRIC_PALETTE;
    // The red channel ramps by 257 per entry, so entry i holds i × 257, running from 0 to 65535.
    // Green and blue stay 0.
    palette.red = palette.green = palette.blue = std::vector<uint16_t>(256, 0);
    for (unsigned i = 0; i < 256; ++i)
        palette.red[i] = static_cast<uint16_t>(i * 257);
    // The pixel offset is a 14-byte file header plus a 40-byte info header plus 4 bytes per colour
    // entry. RGB has no table, giving 54. The palette has 256 entries, giving 54 + 1024 = 1078.
    // Bilevel has 2 entries, giving 62.
    const Case cases[] = {
        {"rgb", rgb, 54, 24},
        {"palette", palette, 1078, 8},
        {"bilevel", BilevelPage(20, 4, COMPRESSION_NONE), 62, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = ScratchPath(std::string("bmp-") + c.name + ".tif");
        std::string target = ScratchPath(std::string("bmp-") + c.name + ".bmp");
        ASSERT_TRUE(fixtures::WriteTiff(source, {c.page}));
        ASSERT_EQ(Plexi_SaveBMP(source.c_str(), 0, target.c_str()), 1);
        std::string bmp = FileText(target);
        ASSERT_GE(bmp.size(), 54u);
        // Reads a little-endian 32-bit field at byte offset `at`.
        auto u32 = [&](size_t at) {
            return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
                   uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
        };
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        // Byte 2 holds the file size, byte 10 the pixel offset, and bytes 28–29 the bit count.
        EXPECT_EQ(u32(2), bmp.size());
        EXPECT_EQ(u32(10), c.pixelOffset);
        EXPECT_EQ(uint16_t(uint8_t(bmp[28]) | uint8_t(bmp[29]) << 8), c.bitCount);
        // Rows round up to whole 32-bit words. RGB width 5 is 120 bits, giving 16 bytes. The
        // palette page's width 6 at 8 bits is 48 bits, giving 8 bytes. Bilevel width 20 is 20
        // bits, giving 4 bytes. So the palette file is 1078 + 8 × 3 = 1102 bytes.
        size_t stride = ((c.page.width * c.bitCount + 31) / 32) * 4;
        EXPECT_EQ(bmp.size(), c.pixelOffset + stride * c.page.height);
        if (c.bitCount == 24) {
            // Bottom row first, B,G,R: the last file row's first pixel.
            const uint8_t* top = &c.page.samples[(c.page.height - 1) * c.page.width * 3];
            EXPECT_EQ(uint8_t(bmp[c.pixelOffset]), top[2]);
            EXPECT_EQ(uint8_t(bmp[c.pixelOffset + 2]), top[0]);
        }
    }
    std::string missing = ScratchPath("bmp-missing.bmp");
    qb::CaptureSinks quiet;
    // bmp-rgb.tif, written inside the loop, has one page, so page 1 must be refused and leave no
    // file.
    EXPECT_EQ(Plexi_SaveBMP(ScratchPath("bmp-rgb.tif").c_str(), 1, missing.c_str()), 0);
    EXPECT_FALSE(Exists(missing));
}

} // namespace
