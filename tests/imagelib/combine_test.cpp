// Plexi_CombineMultiImages and its page sources: TIFF entries copied page by page, JPEG entries
// stored as JPEG-compressed pages with fixed tags, and no output left behind by a failure.
#include "support/copier_checks.h"
#include "support/fixtures.h"

#include "file_extension.h"
#include "plexi.h"
#include "tiff_copier.h"

#include "platform/sinks.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace copier_checks;
using fixtures::ScratchPath;
using fixtures::TiffPage;

namespace {

// Grey samples from Pattern with the given seed, stored in strips of 4 rows, so each page spans
// several strips.
TiffPage GreyPage(uint32_t width, uint32_t height, unsigned seed) {
    TiffPage page;
    page.width = width;
    page.height = height;
    page.rowsPerStrip = 4;
    page.samples = Pattern(size_t(width) * height, seed);
    return page;
}

// Records every progress value; cancels when the value reaches `cancelAt`.
struct Recorder {
    // Static, so the plain-function callback can reach them. record() resets both before a run.
    static std::vector<int32_t> values;
    static int32_t cancelAt;
    static int32_t callback(int32_t value, uint32_t) {
        values.push_back(value);
        // Returns 0 once the value reaches cancelAt, which the cancel cases expect to stop the
        // combine, and 1 before that.
        return value >= cancelAt ? 0 : 1;
    }
    static PlexiProgress record(int32_t cancel = INT32_MAX) {
        values.clear();
        cancelAt = cancel;
        // A record that passes the library's check: its own size and 1 in the second field. The
        // last two fields start at 0.
        return PlexiProgress{sizeof(PlexiProgress), 1, callback, 7, 0, 0};
    }
};
std::vector<int32_t> Recorder::values;
int32_t Recorder::cancelAt = INT32_MAX;

// The export takes a null-terminated array of C strings. The strings stay owned by `inputs`, which
// outlives the call.
int32_t Combine(const std::string& output, const std::vector<std::string>& inputs,
                PlexiProgress* progress = nullptr) {
    std::vector<const char*> list;
    for (const std::string& input : inputs)
        list.push_back(input.c_str());
    list.push_back(nullptr);
    return Plexi_CombineMultiImages(output.c_str(), list.data(), progress);
}

class Combination : public ::testing::Test {
protected:
    void SetUp() override {
        // plexi::outputTiled is global state, reset so a tiling choice one test settles cannot
        // carry into the next.
        plexi::outputTiled = plexi::OutputTiling::Undecided;
        threePages = ScratchPath("three.tif");
        colourJpeg = ScratchPath("colour.jpg");
        // Three pages of different sizes, so the copy of each page must keep its own dimensions.
        ASSERT_TRUE(fixtures::WriteTiff(
            threePages, {GreyPage(40, 30, 1), GreyPage(41, 31, 2), GreyPage(42, 32, 3)}));
        // A 37 x 23 JPEG with density unit 1, dots per inch, at 300 x 200; the TIFF page must
        // carry the same resolution.
        JpegSpec layout;
        layout.width = 37;
        layout.height = 23;
        layout.densityUnit = 1;
        layout.xDensity = 300;
        layout.yDensity = 200;
        ASSERT_TRUE(WriteJpegFile(colourJpeg, layout));
    }
    std::string threePages, colourJpeg;
};

TEST_F(Combination, ThreePageTiffAndJpegGiveFourPages) {
    std::string output = ScratchPath("four.tif");
    // A clean run shows no message box, and only the end of the progress monitor in the debug
    // lines.
    qb::CaptureSinks sinks;
    ASSERT_NE(Combine(output, {threePages, colourJpeg}), 0);
    EXPECT_EQ(sinks.messageBoxes().size(), 0u);
    EXPECT_EQ(sinks.debugLines(), std::vector<std::string>{"end_progress_monitor\n"});

    Tiff out(TIFFOpen(output.c_str(), "r"));
    ASSERT_TRUE(out);
    EXPECT_EQ(TIFFNumberOfDirectories(out.get()), 4u);
    // The TIFF pages are compared by decoded rows, so a copy re-encoded differently still matches.
    for (uint32_t page = 0; page < 3; ++page) {
        Tiff in = OpenPage(threePages, page);
        ASSERT_TRUE(TIFFSetDirectory(out.get(), page));
        EXPECT_EQ(DecodedRows(out.get()), DecodedRows(in.get())) << page;
    }
    ASSERT_TRUE(TIFFSetDirectory(out.get(), 3));
    // Page 3 is the JPEG entry. It gets fixed text tags, its own size and density, and 8-bit RGB
    // with JPEG compression.
    TIFF* jpeg = out.get();
    EXPECT_EQ(TagText(jpeg, TIFFTAG_DOCUMENTNAME), "outname");
    EXPECT_EQ(TagText(jpeg, TIFFTAG_SOFTWARE), "paintlib test encoder");
    EXPECT_EQ(TagText(jpeg, TIFFTAG_ARTIST), "qmaker");
    EXPECT_EQ(TagText(jpeg, TIFFTAG_IMAGEDESCRIPTION), "TIFFTAG_IMAGEDESCRIPTION");
    EXPECT_EQ(Tag32(jpeg, TIFFTAG_IMAGEWIDTH), 37u);
    EXPECT_EQ(Tag32(jpeg, TIFFTAG_IMAGELENGTH), 23u);
    EXPECT_EQ(Tag16(jpeg, TIFFTAG_BITSPERSAMPLE), 8);
    EXPECT_EQ(Tag16(jpeg, TIFFTAG_SAMPLESPERPIXEL), 3);
    EXPECT_EQ(Tag16(jpeg, TIFFTAG_COMPRESSION), COMPRESSION_JPEG);
    EXPECT_EQ(Tag16(jpeg, TIFFTAG_PHOTOMETRIC), PHOTOMETRIC_RGB);
    EXPECT_EQ(Tag16(jpeg, TIFFTAG_ORIENTATION), ORIENTATION_TOPLEFT);
    EXPECT_EQ(Tag16(jpeg, TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
    float x = 0, y = 0;
    TIFFGetField(jpeg, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(jpeg, TIFFTAG_YRESOLUTION, &y);
    EXPECT_EQ(x, 300.0f);
    EXPECT_EQ(y, 200.0f);
    EXPECT_EQ(PeerComplaints(output), "");
}

TEST_F(Combination, JpegPagesByJfifFields) {
    // resolution tells whether an X resolution tag must be written, and density gives its expected
    // value.
    struct Case {
        const char* name;
        const char* extension;
        JpegSpec layout;
        uint16_t samples, photometric;
        bool resolution;
        float density;
    };
    // The extensions differ in case and spelling, and each must still be taken as a JPEG entry.
    // Unit 1 with zero densities writes no resolution. Unit 2 at 118 is written as 118 under an
    // inch unit.
    const Case cases[] = {
        // Aspect ratio only (unit 0) is still written as dots per inch.
        {"aspect-only", ".JPG", {20, 10, 3, true, 0, 1, 1}, 3, PHOTOMETRIC_RGB, true, 1.0f},
        {"no-density", ".jpeg", {20, 10, 3, true, 1, 0, 0}, 3, PHOTOMETRIC_RGB, false, 0},
        {"grey", ".jpg", {33, 17, 1, true, 2, 118, 118}, 1, PHOTOMETRIC_MINISBLACK, true, 118.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string jpeg = ScratchPath(std::string(c.name) + c.extension);
        std::string output = ScratchPath(std::string(c.name) + "-combined.tif");
        ASSERT_TRUE(WriteJpegFile(jpeg, c.layout));
        ASSERT_NE(Combine(output, {jpeg}), 0);
        Tiff out = OpenPage(output);
        ASSERT_TRUE(out);
        EXPECT_EQ(Tag16(out.get(), TIFFTAG_SAMPLESPERPIXEL), c.samples);
        EXPECT_EQ(Tag16(out.get(), TIFFTAG_PHOTOMETRIC), c.photometric);
        float x = 0;
        EXPECT_EQ(TIFFGetField(out.get(), TIFFTAG_XRESOLUTION, &x) != 0, c.resolution);
        if (c.resolution) {
            EXPECT_EQ(x, c.density);
            EXPECT_EQ(Tag16(out.get(), TIFFTAG_RESOLUTIONUNIT), RESUNIT_INCH);
        }
        // Decoded bytes are width x height x samples: 20 x 10 x 3 = 600 for the colour cases, 33 x
        // 17 x 1 = 561 for grey.
        EXPECT_EQ(DecodedRows(out.get()).size(),
                  size_t(c.layout.width) * c.layout.height * c.samples);
        EXPECT_EQ(PeerComplaints(output), "");
    }
}

// Three entries give three slices of 100: 0..33, 33..66 and 66..100. Values start at 0 and never
// go down, and the run ends with 100 twice, once after the last entry and once more.
TEST_F(Combination, ProgressAfterEveryEntryThenOnceMore) {
    std::string output = ScratchPath("progress.tif");
    PlexiProgress progress = Recorder::record();
    ASSERT_NE(Combine(output, {threePages, colourJpeg, threePages}, &progress), 0);
    const std::vector<int32_t>& v = Recorder::values;
    // At least five values: 0, three page values of the first entry, and the value after it.
    ASSERT_GE(v.size(), 5u);
    EXPECT_EQ(v.front(), 0);
    EXPECT_EQ(v[v.size() - 1], 100);
    EXPECT_EQ(v[v.size() - 2], 100);
    // The TIFF entry reports its pages in its slice (0..33), then the value after it.
    EXPECT_EQ(std::vector<int32_t>(v.begin() + 1, v.begin() + 5),
              (std::vector<int32_t>{11, 22, 33, 33}));
    EXPECT_NE(std::find(v.begin(), v.end(), 66), v.end());
    EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
    // After the run the record's base and span cover the whole range, 0 and 100.
    EXPECT_EQ(progress.base, 0);
    EXPECT_EQ(progress.span, 100u);
}

// A size one byte short, or 0 in the second field, fails the check. The combine still succeeds,
// but the callback is never called and base and span keep their values.
TEST_F(Combination, RecordsThatFailTheCheckAreLeftAlone) {
    for (PlexiProgress progress :
         {PlexiProgress{sizeof(PlexiProgress) - 1, 1, Recorder::callback, 7, 12, 34},
          PlexiProgress{sizeof(PlexiProgress), 0, Recorder::callback, 7, 12, 34}}) {
        Recorder::values.clear();
        PlexiProgress before = progress;
        ASSERT_NE(Combine(ScratchPath("unreported.tif"), {threePages, colourJpeg}, &progress), 0);
        EXPECT_TRUE(Recorder::values.empty());
        EXPECT_EQ(progress.base, before.base);
        EXPECT_EQ(progress.span, before.span);
    }
}

TEST_F(Combination, FailuresLeaveNoOutputFile) {
    // A PackBits TIFF cut short, so a strip cannot be decoded.
    std::string damaged = TruncatedPackBitsFile("damaged.tif", 100);
    std::string truncatedJpeg = ScratchPath("truncated.jpg");
    {
        // A valid JPEG truncated to half its bytes.
        ASSERT_TRUE(WriteJpegFile(truncatedJpeg, JpegSpec{64, 64, 3, true, 0, 1, 1}));
        std::ifstream in(truncatedJpeg, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(truncatedJpeg, std::ios::binary | std::ios::trunc)
            << bytes.substr(0, bytes.size() / 2);
    }
    // A small file whose frame header claims 40000 x 40000 colour pixels (4.8 GB decoded).
    std::string oversized = ScratchPath("oversized.jpg");
    {
        ASSERT_TRUE(WriteJpegFile(oversized, JpegSpec{16, 16, 3, true, 0, 1, 1}));
        std::ifstream in(oversized, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // After the FF C0 marker come a 2-byte length and a 1-byte precision, so the big-endian
        // height and width start at frame + 5. 0x9C40 is 40000.
        std::size_t frame = bytes.find("\xFF\xC0");
        ASSERT_NE(frame, std::string::npos);
        const char size[] = {'\x9C', '\x40', '\x9C', '\x40'}; // height, width: 40000
        bytes.replace(frame + 5, 4, size, 4);
        std::ofstream(oversized, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string cmyk = ScratchPath("cmyk.jpg");
    // A four-component JPEG, which the combine must refuse.
    ASSERT_TRUE(fixtures::WriteJpeg(cmyk, 8, 8, 4, std::vector<uint8_t>(8 * 8 * 4, 100), true));
    // Its extension is .bak, not .tif, so it is not taken as a TIFF.
    std::string backup = ScratchPath("three.tif.bak");
    std::ofstream(backup) << "not an image";
    std::string png = ScratchPath("picture.png");
    std::ofstream(png) << "not an image either";

    struct Case {
        const char* name;
        std::vector<std::string> inputs;
        int32_t cancelAt;
    };
    // The empty list fails too. Cancelling at 40 falls inside the second entry's 33..66 slice.
    // Cancelling at 0 stops at the very first report.
    const Case cases[] = {
        {"empty list", {}, INT32_MAX},
        {"missing file", {threePages, ScratchPath("absent.tif")}, INT32_MAX},
        {"no extension", {threePages, ScratchPath("noextension")}, INT32_MAX},
        {".bak after .tif", {backup}, INT32_MAX},
        {"other extension", {colourJpeg, png}, INT32_MAX},
        {"damaged strip", {threePages, damaged}, INT32_MAX},
        {"truncated jpeg", {truncatedJpeg}, INT32_MAX},
        {"cmyk jpeg", {colourJpeg, cmyk}, INT32_MAX},
        {"oversized jpeg", {colourJpeg, oversized}, INT32_MAX},
        {"cancel in second entry", {threePages, colourJpeg, threePages}, 40},
        {"cancel at the start", {threePages}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = ScratchPath("failed.tif");
        // The older file is written first, to show that a failed combine does not replace it.
        std::ofstream(output) << "an older file";
        PlexiProgress progress = Recorder::record(c.cancelAt);
        qb::CaptureSinks quiet;
        EXPECT_EQ(Combine(output, c.inputs, &progress), 0);
        // The older file is left as it was, and nothing of the failed one remains beside it.
        std::vector<uint8_t> kept = fixtures::ReadBytes(output);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "an older file");
        EXPECT_EQ(fixtures::RunCommand("ls -A '" + ScratchPath("") + "' | grep -c qbtmp").out,
                  "0\n");
        std::remove(output.c_str());
    }
}

// Either separator ends the search, so a dot in a folder name is never taken as an extension. The
// result is the dot's index, or npos.
TEST(FindExtension, LastDotAfterTheLastSeparator) {
    struct Case {
        const char* path;
        const char* extension; // null: none
    };
    const Case cases[] = {
        {"scan.tif", ".tif"},
        {"/home/user/scan.TIFF", ".TIFF"},
        {"C:\\scans\\page.jpg", ".jpg"},
        {"archive.tif.bak", ".bak"},
        {"/data/scans.d/page", nullptr},
        {"C:\\scans.d\\page", nullptr},
        {"mixed\\dir.x/file", nullptr},
        {"noextension", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string_view path(c.path);
        auto dot = plexi::FindExtension(path);
        if (c.extension)
            EXPECT_EQ(dot == path.npos ? "<none>" : path.substr(dot), c.extension) << c.path;
        else
            EXPECT_EQ(dot, path.npos) << c.path;
    }
}

} // namespace
