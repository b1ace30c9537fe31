// JPEG files through JpegFileToDib: depth by components, pixel order, failures, trace, cancel.
#include "page_loading.h"
#include "support/case_names.h"
#include "support/fixtures.h"

#include "platform/sinks.h"

#include <cstdio>
#include <gtest/gtest.h>

using fixtures::LockedDib;

namespace {

// One generated file: its component count, whether the Adobe variant is written and whether its
// transform is YCCK, and the colour expected back after loading.
struct ColourCase {
    const char* name;
    int components;
    bool adobe;
    bool ycck;
    uint8_t r, g, b; // the colour written (CMYK files: derived below)
};

// Gives gtest the case name in its messages.
void PrintTo(const ColourCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds the samples the file is written from, row after row: one value per pixel for grey, solid
// RGB for three components, and for four the CMYK red, so an Adobe file stores 255,0,0,255 for
// each pixel.
std::vector<uint8_t> samplesFor(const ColourCase& c, uint32_t width, uint32_t height) {
    if (c.components == 1)
        return std::vector<uint8_t>(size_t(width) * height, c.r);
    if (c.components == 3)
        return fixtures::SolidRgb(width, height, c.r, c.g, c.b);
    std::vector<uint8_t> samples;
    for (size_t i = 0; i < size_t(width) * height; ++i) {
        // Red as C,M,Y,K = 0,255,255,0; Adobe files store the values inverted.
        uint8_t cmyk[4] = {0, 255, 255, 0};
        for (uint8_t v : cmyk)
            samples.push_back(c.adobe ? uint8_t(255 - v) : v);
    }
    return samples;
}

class JpegColours : public testing::TestWithParam<ColourCase> {};

TEST_P(JpegColours, DepthAndPixelsFollowTheComponents) {
    const ColourCase& c = GetParam();
    std::string path = fixtures::ScratchPath(std::string(c.name) + ".jpg");
    // 17 by 9 pixels, a multiple of 8 in neither direction.
    ASSERT_TRUE(
        fixtures::WriteJpeg(path, 17, 9, c.components, samplesFor(c, 17, 9), c.adobe, c.ycck));
    qb::CaptureSinks sinks;
    qb::GlobalHandle dib(plexi::JpegFileToDib(path.c_str(), nullptr));
    ASSERT_TRUE(dib);
    LockedDib view(dib.get());
    EXPECT_EQ(view.header().biWidth, 17);
    EXPECT_EQ(view.header().biHeight, 9);
    // Zero pels per metre in both directions is expected for every case.
    EXPECT_EQ(view.header().biXPelsPerMeter, 0);
    EXPECT_EQ(view.header().biYPelsPerMeter, 0);
    // One component gives an 8-bit picture with a 256-entry grey palette whose entry i is (i,i,i);
    // three or four give 24 bits and no palette.
    if (c.components == 1) {
        EXPECT_EQ(view.header().biBitCount, 8);
        EXPECT_EQ(view.header().biClrUsed, 256u);
        for (unsigned i : {0u, 100u, 255u}) {
            qb::RGBQUAD entry = view.colour(i);
            EXPECT_TRUE(entry.rgbRed == i && entry.rgbGreen == i && entry.rgbBlue == i) << i;
        }
    } else {
        EXPECT_EQ(view.header().biBitCount, 24);
        EXPECT_EQ(view.header().biClrUsed, 0u);
    }
    // Corners and middle of the 17×9 picture; a tolerance of 3 allows for lossy compression.
    for (uint32_t y : {0u, 4u, 8u})
        for (uint32_t x : {0u, 8u, 16u}) {
            qb::RGBQUAD p = view.pixel(x, y);
            EXPECT_NEAR(p.rgbRed, c.r, 3) << x << "," << y;
            EXPECT_NEAR(p.rgbGreen, c.g, 3) << x << "," << y;
            EXPECT_NEAR(p.rgbBlue, c.b, 3) << x << "," << y;
        }
    // A successful load leaves exactly the progress monitor's closing line and shows no message
    // box.
    EXPECT_EQ(sinks.debugLines(), std::vector<std::string>{"end_progress_monitor\n"});
    EXPECT_TRUE(sinks.messageBoxes().empty());
}

// ByCaseName turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Files, JpegColours,
                         testing::Values(ColourCase{"grey", 1, false, false, 128, 128, 128},
                                         ColourCase{"red", 3, false, false, 255, 0, 0},
                                         ColourCase{"teal", 3, false, false, 0, 128, 192},
                                         ColourCase{"cmyk_red", 4, false, false, 255, 0, 0},
                                         ColourCase{"adobe_cmyk_red", 4, true, false, 255, 0, 0},
                                         ColourCase{"adobe_ycck_red", 4, true, true, 255, 0, 0}),
                         fixtures::ByCaseName());

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // A failed ASSERT here returns only from this helper, not from the calling test.
    ASSERT_NE(file, nullptr);
    // An empty vector leaves an empty file.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// A missing file gives an empty vector.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    int c;
    while ((c = std::fgetc(file)) != EOF)
        bytes.push_back(uint8_t(c));
    std::fclose(file);
    return bytes;
}

TEST(JpegFailures, CorruptFilesGiveNullSilentlyWithTheTrace) {
    std::string good = fixtures::ScratchPath("good.jpg");
    ASSERT_TRUE(fixtures::WriteJpeg(good, 32, 32, 3, fixtures::SolidRgb(32, 32, 1, 2, 3)));
    std::vector<uint8_t> bytes = readBytes(good);
    // The file must be long enough for its half to hold more than the headers.
    ASSERT_GT(bytes.size(), 200u);

    // Only the first two bytes of the good file.
    std::vector<uint8_t> headerOnly(bytes.begin(), bytes.begin() + 2);
    // A little-endian TIFF header, which is not a JPEG.
    std::vector<uint8_t> notJpeg = {'I', 'I', 42, 0, 8, 0, 0, 0};
    std::vector<uint8_t> badFrame = bytes;
    // Finds the first FF C0 marker; after its two marker, two length and one precision bytes come
    // height and width, bytes 5 to 8, which are zeroed.
    for (size_t i = 0; i + 1 < badFrame.size(); ++i)
        if (badFrame[i] == 0xff && badFrame[i + 1] == 0xc0) { // zero the frame's height/width
            for (size_t k = i + 5; k < i + 9; ++k)
                badFrame[k] = 0;
            break;
        }
    // libjpeg pads a file that ends early with grey rows; such a picture is not the file's.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(bytes.size() / 2));
    // Every variant, including an empty file, must give null with no message box and only the
    // closing debug line.
    for (const auto& content : {headerOnly, notJpeg, badFrame, cut, std::vector<uint8_t>{}}) {
        std::string path = fixtures::ScratchPath("corrupt.jpg");
        writeBytes(path, content);
        qb::CaptureSinks sinks;
        EXPECT_EQ(plexi::JpegFileToDib(path.c_str(), nullptr), nullptr);
        EXPECT_TRUE(sinks.messageBoxes().empty());
        EXPECT_EQ(sinks.debugLines(), std::vector<std::string>{"end_progress_monitor\n"});
    }
    qb::CaptureSinks sinks;
    // A missing file and a null path fail the same quiet way.
    EXPECT_EQ(plexi::JpegFileToDib(fixtures::ScratchPath("absent.jpg").c_str(), nullptr), nullptr);
    EXPECT_EQ(plexi::JpegFileToDib(nullptr, nullptr), nullptr);
    EXPECT_TRUE(sinks.messageBoxes().empty());
}

// Values seen by the callback; a nonzero cancelAt makes every call from that one on answer 0.
struct Calls {
    std::vector<int32_t> values;
    size_t cancelAt = 0;
};
// The callback receives no pointer to its state, so the active record is reached through this
// global.
Calls* calls = nullptr;

int32_t onProgress(int32_t value, uint32_t) {
    calls->values.push_back(value);
    // For example, with cancelAt 1 the very first call answers 0.
    return calls->cancelAt && calls->values.size() >= calls->cancelAt ? 0 : 1;
}

TEST(JpegProgress, ValuesRiseWithinTheSliceAndCancelStops) {
    std::string path = fixtures::ScratchPath("progress.jpg");
    // 400 rows so that the decoder reports more than once.
    ASSERT_TRUE(fixtures::WriteJpeg(path, 64, 400, 3, fixtures::SolidRgb(64, 400, 9, 9, 9)));

    Calls seen;
    calls = &seen;
    // Size, enabled, callback, user value 0, base 0, span 0.
    PlexiProgress progress{sizeof(PlexiProgress), 1, onProgress, 0, 0, 0};
    qb::GlobalHandle dib(plexi::JpegFileToDib(path.c_str(), &progress));
    ASSERT_TRUE(dib);
    ASSERT_GE(seen.values.size(), 2u);
    // Values never fall and stay within 0 to 100.
    EXPECT_TRUE(std::is_sorted(seen.values.begin(), seen.values.end()));
    EXPECT_GE(seen.values.front(), 0);
    EXPECT_LE(seen.values.back(), 100);

    Calls cancelling;
    cancelling.cancelAt = 1;
    calls = &cancelling;
    // Rebuilt because the first load may have written base and span into the record.
    progress = PlexiProgress{sizeof(PlexiProgress), 1, onProgress, 0, 0, 0};
    qb::CaptureSinks sinks;
    EXPECT_EQ(plexi::JpegFileToDib(path.c_str(), &progress), nullptr);
    // Loading stops at the first cancelling answer, so the callback runs only once.
    EXPECT_EQ(cancelling.values.size(), 1u);
    EXPECT_TRUE(sinks.messageBoxes().empty());
    EXPECT_EQ(sinks.debugLines(), std::vector<std::string>{"end_progress_monitor\n"});
}

} // namespace
