// TIFFs in the usual variants, made from our own reference pages by tiffcp and ImageMagick:
// each loads with the reference's pixels (within the loss of lossy codecs).
#include "support/case_names.h"
#include "support/fixtures.h"

#include "platform/sinks.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

using fixtures::LockedDib;
using fixtures::TiffPage;

namespace {

// Neither size is a multiple of the 5-row strips or the 16-pixel tiles the cases use, so each
// layout ends with a partial strip or tile. The 23 rows give four strips of 5 and one of 3, and
// the 37 columns give two tiles of 16 and one of 5.
constexpr uint32_t kWidth = 37, kHeight = 23;

// A smooth colour ramp (kind to JPEG) or six solid blocks (kind to palettes).
uint8_t rampSample(uint32_t x, uint32_t y, int channel) {
    // Red rises 6 per column and green 10 per row, reaching 216 at x = 36 and 220 at y = 22, so
    // neither value wraps in a byte.
    return channel == 0 ? uint8_t(x * 6) : channel == 1 ? uint8_t(y * 10) : 128;
}
uint8_t blockSample(uint32_t x, uint32_t y, int channel) {
    static const uint8_t colours[6][3] = {{255, 0, 0},   {0, 160, 0},  {0, 0, 255},
                                          {255, 255, 0}, {40, 40, 40}, {255, 255, 255}};
    // Columns fall into three bands of 13 and rows into two bands of 12, giving block index 0 to
    // 5. For example, x = 20, y = 15 gives 1 + 3 = 4, the dark grey.
    return colours[(x / 13) + 3 * (y / 12)][channel];
}
bool bilevelBlack(uint32_t x, uint32_t y) {
    // A checkerboard of 4-by-3 cells, black where the sum of the cell coordinates is even.
    return ((x / 4) + (y / 3)) % 2 == 0;
}

using Sampler = uint8_t (*)(uint32_t, uint32_t, int);

TiffPage rgbPage(Sampler sample) {
    TiffPage page = fixtures::Page(kWidth, kHeight, PHOTOMETRIC_RGB, 8, 3);
    // Five rows per strip gives the reference file several strips before the tools rewrite it.
    page.rowsPerStrip = 5;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                page.samples.push_back(sample(x, y, c));
    return page;
}

TiffPage bilevelPage() {
    TiffPage page = fixtures::Page(kWidth, kHeight, PHOTOMETRIC_MINISWHITE, 1);
    size_t rowBytes = (kWidth + 7) / 8;
    page.samples.assign(rowBytes * kHeight, 0);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
            if (bilevelBlack(x, y))
                page.samples[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    return page;
}

enum class Reference { Ramp, Blocks, Bilevel };

struct VariantCase {
    const char* name;
    Reference reference;
    const char* command; // %s = reference file, %o = output file
    // The largest difference allowed in any channel of any pixel.
    int tolerance;
};

void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

bool haveTool(const char* tool) {
    std::string path = std::string("/usr/bin/") + tool;
    // Only /usr/bin is checked, so a tool installed elsewhere makes the case skip.
    return access(path.c_str(), X_OK) == 0;
}

std::string expand(std::string command, const std::string& in, const std::string& out) {
    // Only the first occurrence of each placeholder is replaced, and the value is wrapped in
    // single quotes so the shell sees one argument.
    for (auto [key, value] : {std::pair<std::string, std::string>{"%s", in}, {"%o", out}}) {
        size_t at = command.find(key);
        if (at != std::string::npos)
            command.replace(at, 2, "'" + value + "'");
    }
    return command;
}

class Variants : public testing::TestWithParam<VariantCase> {};

TEST_P(Variants, LoadWithTheReferencePixels) {
    const VariantCase& c = GetParam();
    // The tool is the command's first word.
    std::string tool = std::string(c.command).substr(0, std::string(c.command).find(' '));
    if (!haveTool(tool.c_str()))
        GTEST_SKIP() << tool << " is not installed";
    std::string reference = fixtures::ScratchPath(std::string(c.name) + "_reference.tif");
    std::string variant = fixtures::ScratchPath(std::string(c.name) + ".tif");
    TiffPage page = c.reference == Reference::Bilevel ? bilevelPage()
                    : c.reference == Reference::Ramp  ? rgbPage(rampSample)
                                                      : rgbPage(blockSample);
    ASSERT_TRUE(fixtures::WriteTiff(reference, {page}));
    // The tool's stderr is discarded; only its exit status is checked.
    std::string command = expand(c.command, reference, variant) + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    qb::CaptureSinks sinks;
    qb::GlobalHandle dib(Plexi_LoadDIB(variant.c_str(), 0, nullptr));
    ASSERT_TRUE(dib) << c.name;
    LockedDib view(dib.get());
    ASSERT_EQ(view.header().biWidth, int32_t(kWidth));
    ASSERT_EQ(view.header().biHeight, int32_t(kHeight));
    int worst = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            qb::RGBQUAD p = view.pixel(x, y);
            int got[3] = {p.rgbRed, p.rgbGreen, p.rgbBlue};
            for (int ch = 0; ch < 3; ++ch) {
                // Bilevel references expect pure black or pure white in every channel, which also
                // holds for their grey conversions.
                int want = c.reference == Reference::Bilevel ? (bilevelBlack(x, y) ? 0 : 255)
                           : c.reference == Reference::Ramp  ? rampSample(x, y, ch)
                                                             : blockSample(x, y, ch);
                worst = std::max(worst, std::abs(got[ch] - want));
            }
        }
    EXPECT_LE(worst, c.tolerance) << c.name;
    // No message box may appear for a variant, even one that loads.
    EXPECT_TRUE(sinks.messageBoxes().empty());
}

// Lossless codecs and layouts must match exactly; JPEG cases allow 12 per channel, 16-bit allows 1
// and CMYK allows 2.
INSTANTIATE_TEST_SUITE_P(
    Tools, Variants,
    testing::Values(
        VariantCase{"g3", Reference::Bilevel, "tiffcp -c g3 %s %o", 0},
        VariantCase{"g3_2d", Reference::Bilevel, "tiffcp -c g3:2d %s %o", 0},
        VariantCase{"g4", Reference::Bilevel, "tiffcp -c g4 %s %o", 0},
        VariantCase{"bilevel_lzw", Reference::Bilevel, "tiffcp -c lzw %s %o", 0},
        VariantCase{"bilevel_tiled", Reference::Bilevel, "tiffcp -t -w 16 -l 16 %s %o", 0},
        VariantCase{"lzw", Reference::Ramp, "tiffcp -c lzw:2 %s %o", 0},
        VariantCase{"packbits", Reference::Ramp, "tiffcp -c packbits %s %o", 0},
        VariantCase{"deflate", Reference::Ramp, "tiffcp -c zip %s %o", 0},
        VariantCase{"jpeg_rgb", Reference::Ramp, "tiffcp -c jpeg:r:90 -r 16 %s %o", 12},
        VariantCase{"jpeg_ycbcr", Reference::Ramp, "tiffcp -c jpeg:90 -r 16 %s %o", 12},
        VariantCase{"tiled", Reference::Ramp, "tiffcp -t -w 16 -l 16 %s %o", 0},
        VariantCase{"planar", Reference::Ramp, "tiffcp -p separate %s %o", 0},
        VariantCase{"one_strip", Reference::Ramp, "tiffcp -s -r -1 %s %o", 0},
        VariantCase{"palette", Reference::Blocks, "convert %s -type Palette %o", 0},
        VariantCase{"sixteen_bit", Reference::Blocks, "convert %s -depth 16 %o", 1},
        VariantCase{"cmyk", Reference::Blocks, "convert %s -colorspace CMYK %o", 2},
        VariantCase{"grey", Reference::Bilevel, "convert %s -type Grayscale -depth 8 %o", 0},
        VariantCase{"grey16", Reference::Bilevel, "convert %s -type Grayscale -depth 16 %o", 0},
        VariantCase{"magick_jpeg", Reference::Ramp, "convert %s -compress JPEG %o", 12},
        VariantCase{"magick_tiled_zip", Reference::Ramp,
                    "convert %s -compress Zip -define tiff:tile-geometry=16x16 %o", 0}),
    fixtures::ByCaseName());

} // namespace
