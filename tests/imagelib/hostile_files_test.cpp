// Other projects' test images, and damaged copies of our own files: every page either loads into
// a DIB that holds exactly what its header says, or fails cleanly. Where a PNM reference exists,
// the pixels must match it. The sanitizers watch every read and write.
#include "page_loading.h"
#include "support/fixtures.h"

#include "platform/sinks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sstream>

using fixtures::LockedDib;

namespace {

// Runs the loaders and queries over test images from libtiff and libjpeg-turbo and over damaged
// copies of files written here. Each result must be null or a block whose header agrees with its
// size. testdata finds the external folders under QB_TESTDATA, and a test skips when its folder is
// missing. exerciseTiff drives each page of a file through the Plexi calls, damagedCopies makes
// the same truncated and altered copies on every run, and readPnm decodes reference images for the
// parameterised pixel comparison.
std::string testdata(const std::string& folder) {
    const char* root = std::getenv("QB_TESTDATA");
    if (!root || !*root)
        return std::string();
    std::string path = std::string(root) + "/" + folder;
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return std::string();
    closedir(dir);
    return path;
}

// Skips names beginning with a dot, which removes . and .. as well as hidden files, and sorts them
// so runs go in the same order.
std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return files;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.')
            files.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

// A loaded DIB must be a whole, consistent packed DIB.
void expectSoundDib(HGLOBAL dib, const std::string& what) {
    LockedDib view(dib);
    const qb::BITMAPINFOHEADER& h = view.header();
    // Loaded DIBs use only these depths, and a positive height, which is bottom-up row order.
    EXPECT_TRUE(h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 24)
        << what;
    EXPECT_GT(h.biHeight, 0) << what;
    EXPECT_TRUE(qb::DibFitsIn(h, GlobalSize(dib))) << what;
    EXPECT_EQ(GlobalLockCount(dib), 1u) << what;
}

// A page's Group 4 data: a 1-bit header, two colours and exactly the coded bytes it declares.
void expectSoundG4Data(HGLOBAL block, const std::string& what) {
    qb::GlobalLockGuard lock(block);
    const auto& h = *static_cast<const qb::BITMAPINFOHEADER*>(lock.data());
    EXPECT_EQ(h.biCompression, PLEXI_BI_GROUP4) << what;
    EXPECT_EQ(h.biBitCount, 1) << what;
    EXPECT_GT(h.biWidth, 0) << what;
    EXPECT_GT(h.biHeight, 0) << what;
    EXPECT_GT(h.biSizeImage, 0u) << what;
    // The 8 bytes are the two 4-byte colours, so the block must hold the header, the colours and
    // exactly biSizeImage coded bytes, with nothing after.
    EXPECT_EQ(GlobalSize(block), sizeof h + 8 + h.biSizeImage) << what;
}

// Loads every page and asks every query; returns the number of pages that loaded.
int exerciseTiff(const std::string& path) {
    int32_t pages = Plexi_PageCount(path.c_str());
    // Query results are not checked; the calls run only so that hostile input reaches them.
    Plexi_IsLZW(path.c_str());
    int loaded = 0;
    // Pages run from 0 to one past the last, capped at page 8. So 3 pages try 0 to 3, 20 pages try
    // 0 to 8, and a count of -1 tries none.
    for (int32_t page = 0; page < std::min(pages, 8) + 1; ++page) {
        Plexi_GetCSInfo(path.c_str(), page);
        Plexi_GetBPS(path.c_str(), page);
        qb::GlobalHandle dib(Plexi_LoadDIB(path.c_str(), page, nullptr));
        if (dib) {
            expectSoundDib(dib.get(), path + " page " + std::to_string(page));
            ++loaded;
        }
        // The Group 4 probe runs on every page, but only DIB loads count toward the returned
        // number.
        qb::GlobalHandle g4(Plexi_LoadG4Data(path.c_str(), page, nullptr));
        if (g4)
            expectSoundG4Data(g4.get(), path + " page " + std::to_string(page));
    }
    return loaded;
}

TEST(HostileFiles, EveryLibtiffTestImageLoadsOrFailsCleanly) {
    std::string folder = testdata("libtiff-images");
    if (folder.empty())
        GTEST_SKIP() << "no libtiff test images";
    qb::CaptureSinks sinks; // damaged files raise libtiff errors: keep them off the console
    int loaded = 0;
    for (const std::string& path : filesIn(folder))
        loaded += exerciseTiff(path);
    EXPECT_GT(loaded, 20); // most of them are good images
}

// Each file must give a sound DIB or null, and no failure may raise a message box.
TEST(HostileFiles, EveryLibjpegTestFileLoadsOrFailsSilently) {
    std::string folder = testdata("libjpeg-turbo-images");
    if (folder.empty())
        GTEST_SKIP() << "no libjpeg-turbo test images";
    qb::CaptureSinks sinks;
    int loaded = 0;
    for (const std::string& path : filesIn(folder)) {
        qb::GlobalHandle dib(plexi::JpegFileToDib(path.c_str(), nullptr));
        if (dib) {
            expectSoundDib(dib.get(), path);
            ++loaded;
        }
    }
    EXPECT_GE(loaded, 3);
    EXPECT_TRUE(sinks.messageBoxes().empty());
}

// Deterministic damage: truncations and byte changes spread over the file.
std::vector<std::vector<uint8_t>> damagedCopies(const std::vector<uint8_t>& bytes) {
    std::vector<std::vector<uint8_t>> copies;
    // Truncations to 8 bytes, 100 bytes, half the file and one byte short; only cuts shorter than
    // the file are kept.
    for (size_t cut : {size_t(8), size_t(100), bytes.size() / 2, bytes.size() - 1})
        if (cut < bytes.size())
            copies.emplace_back(bytes.begin(), bytes.begin() + long(cut));
    // The fixed seed makes every run produce the same copies. Each of the 60 rounds changes 4
    // bytes, taking the position from the state above its low 8 bits and the new value from its
    // top byte.
    uint32_t seed = 12345;
    for (int round = 0; round < 60; ++round) {
        std::vector<uint8_t> copy = bytes;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            copy[(seed >> 8) % copy.size()] = uint8_t(seed >> 24);
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

TEST(HostileFiles, DamagedCopiesOfGoodFilesNeverCorruptMemory) {
    // Three pages cover different decoders: LZW RGB in 5 strips of up to 4 rows, a 4-bit palette
    // page and a Group 4 page. A small JPEG is written as well.
    fixtures::TiffPage rgb = fixtures::Page(29, 17, PHOTOMETRIC_RGB, 8, 3);
    rgb.compression = COMPRESSION_LZW;
    rgb.rowsPerStrip = 4;
    rgb.samples = fixtures::SolidRgb(29, 17, 10, 20, 30);
    fixtures::TiffPage palette = fixtures::Page(13, 9, PHOTOMETRIC_PALETTE, 4);
    palette.red.assign(16, 0x1234);
    palette.green = palette.blue = palette.red;
    // A 13-pixel row at 4 bits takes 7 bytes, so 9 rows need 63 bytes.
    palette.samples.assign(7 * 9, 0x5a);
    fixtures::TiffPage group4 = fixtures::Page(45, 23, PHOTOMETRIC_MINISWHITE, 1);
    group4.compression = COMPRESSION_CCITTFAX4;
    // 45 pixels at 1 bit need 6 bytes a row.
    group4.samples.resize(6 * 23);
    for (size_t i = 0; i < group4.samples.size(); ++i)
        group4.samples[i] = static_cast<uint8_t>(i * 37 % 251);
    std::string tiff = fixtures::ScratchPath("damage_source.tif");
    ASSERT_TRUE(fixtures::WriteTiff(tiff, {rgb, palette, group4}));
    std::string jpeg = fixtures::ScratchPath("damage_source.jpg");
    ASSERT_TRUE(fixtures::WriteJpeg(jpeg, 40, 24, 3, fixtures::SolidRgb(40, 24, 200, 10, 10)));

    qb::CaptureSinks sinks;
    std::string damaged = fixtures::ScratchPath("damaged");
    for (const auto& copy : damagedCopies(fixtures::ReadBytes(tiff))) {
        fixtures::WriteBytes(damaged, copy);
        // Only soundness is checked; which damaged copies still load is not.
        exerciseTiff(damaged);
    }
    for (const auto& copy : damagedCopies(fixtures::ReadBytes(jpeg))) {
        fixtures::WriteBytes(damaged, copy);
        qb::GlobalHandle dib(plexi::JpegFileToDib(damaged.c_str(), nullptr));
        if (dib)
            expectSoundDib(dib.get(), "damaged JPEG");
    }
}

// Binary PNM (P4, P5, P6; 8 or 16 bits) as 8-bit R,G,B rows.
bool readPnm(const std::string& path, uint32_t* width, uint32_t* height,
             std::vector<uint8_t>* rgb) {
    std::vector<uint8_t> bytes = fixtures::ReadBytes(path);
    size_t at = 0;
    // Returns the next word, skipping whitespace and # comments up to the line end. It also
    // consumes the one whitespace byte after the word, so after the max value, at is the first
    // raster byte, as PNM requires.
    auto token = [&]() {
        std::string word;
        while (at < bytes.size()) {
            char c = char(bytes[at]);
            if (c == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++at;
                if (!word.empty())
                    return word;
            } else {
                word += c;
                ++at;
            }
        }
        return word;
    };
    std::string magic = token();
    *width = uint32_t(std::stoul(token()));
    *height = uint32_t(std::stoul(token()));
    // P4 has no max-value field.
    unsigned maxValue = magic == "P4" ? 1 : unsigned(std::stoul(token()));
    size_t pixels = size_t(*width) * *height;
    rgb->clear();
    if (magic == "P4") {
        size_t rowBytes = (*width + 7) / 8;
        if (at + rowBytes * *height > bytes.size())
            return false;
        for (uint32_t y = 0; y < *height; ++y)
            for (uint32_t x = 0; x < *width; ++x) {
                // P4 packs 8 pixels a byte, high bit first, with rows padded to whole bytes; a set
                // bit is black.
                bool black = (bytes[at + y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                rgb->insert(rgb->end(), 3, black ? 0 : 255);
            }
        return true;
    }
    unsigned channels = magic == "P6" ? 3 : 1;
    // PNM stores samples above 255 as two big-endian bytes, and only the high byte is kept, so
    // 0x12 0x34 gives 0x12.
    unsigned sampleBytes = maxValue > 255 ? 2 : 1;
    if (at + pixels * channels * sampleBytes > bytes.size())
        return false;
    for (size_t i = 0; i < pixels; ++i)
        for (unsigned c = 0; c < 3; ++c) {
            // A grey image repeats its one channel for red, green and blue.
            size_t sample = i * channels + (channels == 3 ? c : 0);
            rgb->push_back(bytes[at + sample * sampleBytes]); // high byte first
        }
    return true;
}

struct ReferenceCase {
    const char* image;
    const char* reference;
    // The largest difference allowed in any channel between a loaded pixel and the reference.
    int tolerance;
};

// Lets googletest show a case by its file names in failure output.
void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.image << " against " << c.reference;
}

// The image's file name with every character a test name cannot hold made '_'.
std::string imageName(const testing::TestParamInfo<ReferenceCase>& info) {
    // For example, rgb-3c-8b.tiff becomes rgb_3c_8b_tiff.
    std::string name = info.param.image;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

class ReferenceImages : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceImages, PixelsMatchThePnmReference) {
    // Names containing .jpg are looked up among the libjpeg-turbo images and all others among the
    // libtiff images.
    std::string folder = testdata(std::string(GetParam().image).find(".jpg") != std::string::npos
                                      ? "libjpeg-turbo-images"
                                      : "libtiff-images");
    if (folder.empty())
        GTEST_SKIP() << "no test images";
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(readPnm(folder + "/" + GetParam().reference, &width, &height, &expected));
    std::string image = folder + "/" + GetParam().image;
    bool jpeg = image.find(".jpg") != std::string::npos;
    qb::GlobalHandle dib(jpeg ? plexi::JpegFileToDib(image.c_str(), nullptr)
                              : Plexi_LoadDIB(image.c_str(), 0, nullptr));
    ASSERT_TRUE(dib);
    LockedDib view(dib.get());
    // The sizes are asserted before the loop, so every index into expected stays in range.
    ASSERT_EQ(view.header().biWidth, int32_t(width));
    ASSERT_EQ(view.header().biHeight, int32_t(height));
    int worst = 0;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            qb::RGBQUAD p = view.pixel(x, y);
            const uint8_t* want = &expected[(size_t(y) * width + x) * 3];
            // worst keeps the largest channel difference found anywhere in the image.
            worst = std::max({worst, std::abs(p.rgbRed - want[0]), std::abs(p.rgbGreen - want[1]),
                              std::abs(p.rgbBlue - want[2])});
        }
    EXPECT_LE(worst, GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, ReferenceImages,
    testing::Values(ReferenceCase{"rgb-3c-8b.tiff", "rgb-3c-8b.ppm", 0},
                    ReferenceCase{"rgb-3c-16b.tiff", "rgb-3c-16b.ppm", 1},
                    ReferenceCase{"minisblack-1c-8b.tiff", "minisblack-1c-8b.pgm", 0},
                    ReferenceCase{"miniswhite-1c-1b.tiff", "miniswhite-1c-1b.pbm", 0},
                    ReferenceCase{"testorig.jpg", "testorig.ppm", 4}),
    imageName);

} // namespace
