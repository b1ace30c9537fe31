// Other projects' TIFF files through command 2055: the plain ones must match their reference
// pictures (or their own colour maps, read with libtiff), and none of them may upset the import.
#include "command_fixture.h"
#include "import_fixtures.h"
#include "pdf_checks.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace importtest;
using qbtest::RunCommand;

namespace {

std::string TestdataDir() {
    const char* root = std::getenv("QB_TESTDATA");
    std::string dir = root ? std::string(root) + "/libtiff-images" : "";
    // Empty when QB_TESTDATA is unset or has no libtiff-images directory, which makes every test
    // in the fixture skip.
    return !dir.empty() && std::filesystem::is_directory(dir) ? dir : "";
}

// Binary PBM, PGM or PPM as grey levels (1 channel) or R,G,B (3).
std::vector<uint8_t> ReadNetpbm(const std::string& path, int* channels) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    unsigned width = 0, height = 0, maxval = 1;
    in >> magic >> width >> height;
    // PBM has no maxval line, so maxval stays 1 for it.
    if (magic != "P4")
        in >> maxval;
    // Eats the single whitespace byte after the header so the read starts on the first sample.
    in.get();
    std::vector<uint8_t> out;
    if (magic == "P4") {
        *channels = 1;
        std::size_t rowBytes = (width + 7) / 8;
        std::vector<uint8_t> packed(rowBytes * height);
        in.read(reinterpret_cast<char*>(packed.data()),
                static_cast<std::streamsize>(packed.size()));
        // A set PBM bit is black, so it becomes grey level 0 and a clear one 255.
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x)
                out.push_back(((packed[y * rowBytes + x / 8] >> (7 - x % 8)) & 1) ? 0 : 255);
        return out;
    }
    *channels = magic == "P5" ? 1 : 3;
    out.resize(static_cast<std::size_t>(width) * height * *channels);
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // Only 8-bit PGM and PPM are used; any other maxval gives an empty vector, which the test
    // rejects.
    return maxval == 255 ? out : std::vector<uint8_t>{};
}

// A palette TIFF page as R,G,B through its own colour map, read with libtiff.
std::vector<uint8_t> PaletteColours(const std::string& path) {
    std::unique_ptr<TIFF, void (*)(TIFF*)> tif(TIFFOpen(path.c_str(), "r"), TIFFClose);
    uint32_t width = 0, height = 0;
    uint16_t bits = 0;
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    // A page without a colour map gives an empty vector, which fails the caller's assertion.
    if (!TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue))
        return {};
    std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif.get())));
    std::vector<uint8_t> out;
    for (uint32_t y = 0; y < height; ++y) {
        TIFFReadScanline(tif.get(), row.data(), y, 0);
        for (uint32_t x = 0; x < width; ++x) {
            unsigned bit = x * bits;
            // Indices are packed high bits first: at 4 bits, pixel 3 starts at bit 12, so it is
            // the low nibble of byte 1; at 8 bits the shift is 0 and the mask 0xFF.
            unsigned index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            // Map entries are 16-bit; scaling by 255/65535 maps 65535 to 255 and 32768 to 127.
            for (const uint16_t* map : {red, green, blue})
                out.push_back(static_cast<uint8_t>(map[index] * 255u / 65535u));
        }
    }
    return out;
}

// Mean of the absolute channel differences.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::abs(int{a[i]} - int{b[i]});
    // Pairs past the shorter vector are ignored, but the sum is divided by a's size; an empty a
    // gives 0.
    return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// Skips in SetUp when the test data is absent; images holds that directory and pdf the output path
// each case reuses, removed before every import.
class TestdataImport : public qbtest::PluginCommands {
protected:
    void SetUp() override {
        PluginCommands::SetUp();
        images = TestdataDir();
        if (images.empty())
            GTEST_SKIP() << "no QB_TESTDATA";
    }
    std::string images;
    std::string pdf = dir.file("out.pdf");
};

TEST_F(TestdataImport, PlainPagesMatchTheirReferences) {
    struct Case {
        const char* tiff;
        const char* reference; // empty: the page's own colour map
        int largestDifference;
        double meanDifference;
    };
    const Case cases[] = {
        {"minisblack-1c-8b.tiff", "minisblack-1c-8b.pgm", 0, 0},
        {"miniswhite-1c-1b.tiff", "miniswhite-1c-1b.pbm", 0, 0},
        {"palette-1c-8b.tiff", "", 0, 0},
        {"palette-1c-4b.tiff", "", 0, 0}, // 4-bit: shown through 8-bit indices
        {"palette-1c-1b.tiff", "", 0, 0},
        // DCT at QFactor 0.9 with 2x2 chroma: any such JPEG of this picture is 7.9 off on average.
        {"rgb-3c-8b.tiff", "rgb-3c-8b.ppm", 255, 8.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiff);
        std::filesystem::remove(pdf);
        std::string tiff = images + "/" + c.tiff;
        ASSERT_EQ(RunCommand(2055, {tiff, pdf}).result, 1);
        // Palette cases keep 3 channels; ReadNetpbm overwrites this for cases with a reference
        // file.
        int channels = 3;
        std::vector<uint8_t> expected =
            *c.reference ? ReadNetpbm(images + "/" + c.reference, &channels) : PaletteColours(tiff);
        ASSERT_FALSE(expected.empty());
        // Rendered at 72 dpi, one pixel per point; the size assertion below requires the render to
        // have exactly as many values as the reference.
        Raster r = Render(pdf, 1, 72, channels, dir.path());
        ASSERT_EQ(r.pixels.size(), expected.size());
        EXPECT_LE(LargestDifference(r.pixels, expected), c.largestDifference);
        EXPECT_LE(MeanDifference(r.pixels, expected), c.meanDifference);
    }
}

TEST_F(TestdataImport, EveryFileImportsOrFailsCleanly) {
    for (const auto& entry : std::filesystem::directory_iterator(images)) {
        std::string name = entry.path().filename().string();
        std::string ext = entry.path().extension().string();
        // Fax .g3 files are fed in as well as TIFFs; everything else in the directory is passed
        // over.
        if (ext != ".tif" && ext != ".tiff" && ext != ".g3")
            continue;
        SCOPED_TRACE(name);
        std::filesystem::remove(pdf);
        int32_t result = RunCommand(2055, {entry.path().string(), pdf}).result;
        // Only success (1) or a refusal (0) is allowed, and the PDF must exist exactly when the
        // result is 1.
        EXPECT_TRUE(result == 0 || result == 1);
        EXPECT_EQ(std::filesystem::exists(pdf), result == 1);
        if (result == 1) {
            std::string output;
            // A successful import must pass qpdf's structure and linearization checks and hold at
            // least one image.
            EXPECT_TRUE(QpdfChecksPass(pdf, &output)) << output;
            EXPECT_FALSE(ListImages(pdf).empty());
        }
    }
}

} // namespace
