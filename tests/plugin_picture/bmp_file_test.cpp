// BMP loading: every header size, depths converted to 24 bits, top-down rows, and hostile
// files refused for a stated reason.
#include "bmp_fixtures.h"
#include "imaging/bmp_file.h"

#include <gtest/gtest.h>

namespace {

using qbsupport::BmpFailure;
using qbsupport::LoadBmpBytes;
using qbsupport::RasterImage;
using qbtest::BmpSpec;
using qbtest::MakeBmp;

// Hands the string's bytes to LoadBmpBytes as a pointer and length; an empty string gives length
// 0, which the hostile-file test expects to be refused as NotBmp.
qbsupport::BmpLoad Load(const std::string& bytes, RasterImage* image) {
    return LoadBmpBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image);
}

// The packed value GetPixel gives for 0xRRGGBB.
int32_t Packed(uint32_t rgb) {
    // Swaps the outer bytes, so the fixture's 0xRRGGBB becomes the 0xBBGGRR that GetPixel reports:
    // 0x112233 becomes 0x332211.
    return static_cast<int32_t>((rgb & 0xFF) << 16 | (rgb & 0xFF00) | rgb >> 16);
}

// Each header size is read with the rows stored bottom-up (height 3) and top-down (height -3), and
// both orders must give the same top-first picture.
TEST(BmpFile, EveryHeaderSizeReadsTheRightPicture) {
    for (uint32_t size : {12u, 40u, 52u, 56u, 64u, 108u, 124u}) {
        for (int32_t height : {3, -3}) {
            if (size == 12 && height < 0)
                continue; // the core header has no sign
            BmpSpec picture;
            picture.headerSize = size;
            picture.height = height;
            // The core header has no resolution fields and MakeBmp writes none for it, so its
            // expected resolution is 0; every other header carries a nonzero value that must come
            // back unchanged.
            picture.pelsPerMetre = size == 12 ? 0 : 3937;
            RasterImage image;
            ASSERT_TRUE(Load(MakeBmp(picture), &image).ok()) << size;
            SCOPED_TRACE(testing::Message() << "header " << size << ", height " << height);
            EXPECT_EQ(image.width(), 4);
            // A negative stored height only flips the row order, so the reported height is 3
            // either way.
            EXPECT_EQ(image.height(), 3);
            EXPECT_EQ(image.bitCount(), 24);
            EXPECT_EQ(image.xPelsPerMeter(), picture.pelsPerMetre);
            // The default spec pixel puts x in red and y in green, so each pixel differs from its
            // neighbours and a flipped, shifted or byte-swapped row fails here.
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x)
                    ASSERT_EQ(image.GetPixel(x, y), Packed(picture.pixel(x, y))) << x << "," << y;
        }
    }
}

// A width of 11 leaves the last byte of each row part-filled at 1 and 4 bits and forces row
// padding at every depth.
TEST(BmpFile, PalettePicturesKeepTheirIndicesAndPalette) {
    for (uint32_t size : {12u, 40u, 124u}) {
        for (uint16_t bits : {1, 4, 8}) {
            BmpSpec picture;
            picture.headerSize = size;
            picture.bits = bits;
            picture.width = 11;
            // Entry i is i * 0x010203 + 0x100000, so entry 1 is 0x110203 and no two entries are
            // equal.
            for (uint32_t i = 0; i < (1u << bits); ++i)
                picture.palette.push_back(i * 0x010203 + 0x100000);
            picture.pixel = [bits](int x, int y) {
                return static_cast<uint32_t>(x + y) % (1u << bits);
            };
            RasterImage image;
            ASSERT_TRUE(Load(MakeBmp(picture), &image).ok()) << size << "/" << bits;
            EXPECT_EQ(image.bitCount(), bits);
            // Before conversion, a palette pixel reads as 0x1000000 plus its index. At (3, 2) the
            // index is 5 mod 2^bits: 1 at 1 bit and 5 at 4 and 8 bits.
            EXPECT_EQ(image.GetPixel(3, 2), 0x1000000 + static_cast<int>(5u % (1u << bits)));
            ASSERT_TRUE(image.ConvertTo24Bit());
            // Pixel (1, 0) has index 1 at every depth, so after conversion it must hold palette
            // entry 1 in packed form.
            EXPECT_EQ(image.GetPixel(1, 0), Packed(0x100000 + 0x010203));
        }
    }
}

// Each case gives the stored white and red words for its layout: 0x7FFF and 0x7C00 fill all or
// only the top five bits in 555, and the swapped 32-bit masks put red in the low byte, so red is
// stored as 0xFF.
TEST(BmpFile, SixteenAndThirtyTwoBitPicturesBecomeTwentyFourBits) {
    struct Case {
        const char* name;
        uint16_t bits;
        uint32_t compression, headerSize;
        uint32_t masks[3];
        uint32_t white, red;
    } cases[] = {
        {"555 default", 16, 0, 40, {0, 0, 0}, 0x7FFF, 0x7C00},
        {"565 fields", 16, 3, 40, {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xF800},
        {"565 in a v5 header", 16, 3, 124, {0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xF800},
        {"32 default", 32, 0, 40, {0, 0, 0}, 0xFFFFFF, 0xFF0000},
        {"32 swapped fields", 32, 3, 108, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0xFFFFFF, 0xFF},
    };
    for (const Case& c : cases) {
        BmpSpec picture;
        picture.bits = c.bits;
        picture.compression = c.compression;
        picture.headerSize = c.headerSize;
        std::copy(c.masks, c.masks + 3, picture.masks);
        // Every row has white in column 0, red in column 1 and 0 elsewhere, so any row can be
        // checked.
        picture.pixel = [&c](int x, int) { return x == 0 ? c.white : x == 1 ? c.red : 0u; };
        RasterImage image;
        ASSERT_TRUE(Load(MakeBmp(picture), &image).ok()) << c.name;
        EXPECT_EQ(image.bitCount(), 24) << c.name;
        // White is the same after the byte swap, so it needs no Packed.
        EXPECT_EQ(image.GetPixel(0, 1), 0xFFFFFF) << c.name;
        EXPECT_EQ(image.GetPixel(1, 1), Packed(0xFF0000)) << c.name;
        EXPECT_EQ(image.GetPixel(2, 1), 0) << c.name;
    }
}

// Each damaged copy must fail with its own BmpFailure value, and it must also leave the target
// image empty.
TEST(BmpFile, HostileFilesAreRefusedForAReason) {
    BmpSpec good;
    std::string bytes = MakeBmp(good);
    // Writes value little-endian into n bytes of a copy. With MakeBmp's layout, offset 10 is the
    // pixel-data offset, 14 the info header size, 18 the width, 22 the height, 28 the two-byte bit
    // count and 30 the compression.
    auto with = [](std::string b, std::size_t at, uint32_t value, int n = 4) {
        for (int i = 0; i < n; ++i)
            b[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
        return b;
    };
    // The RLE specs carry a full palette of the right size, so only the compression value can be
    // the reason for the refusal.
    BmpSpec rle = good;
    rle.bits = 8;
    rle.compression = 1;
    rle.palette.assign(256, 0);
    rle.pixel = [](int, int) { return 0u; };
    // RLE4 pairs compression 2 with 4 bits and 16 entries.
    BmpSpec rle4 = rle;
    rle4.bits = 4;
    rle4.compression = 2;
    rle4.palette.assign(16, 0);
    struct Case {
        const char* name;
        std::string bytes;
        BmpFailure failure;
    } cases[] = {
        {"empty", "", BmpFailure::NotBmp},
        {"wrong magic", "PK" + bytes.substr(2), BmpFailure::NotBmp},
        {"file header only", bytes.substr(0, 14), BmpFailure::Damaged},
        {"cut in the header", bytes.substr(0, 30), BmpFailure::Damaged},
        {"cut in the pixels", bytes.substr(0, bytes.size() - 1), BmpFailure::Damaged},
        {"zero width", with(bytes, 18, 0), BmpFailure::Damaged},
        {"zero height", with(bytes, 22, 0), BmpFailure::Damaged},
        {"negative width", with(bytes, 18, 0xFFFFFFF0), BmpFailure::Damaged},
        {"huge declared size", with(with(bytes, 18, 60000), 22, 60000), BmpFailure::TooLarge},
        {"taller than it is", with(bytes, 22, 4000), BmpFailure::Damaged},
        {"pixels past the end", with(bytes, 10, 0xFFFFFF00), BmpFailure::Damaged},
        {"unknown header size", with(bytes, 14, 20), BmpFailure::UnsupportedHeader},
        {"2 bits", with(bytes, 28, 2, 2), BmpFailure::UnsupportedDepth},
        {"RLE8", MakeBmp(rle), BmpFailure::UnsupportedCompression},
        {"RLE4", MakeBmp(rle4), BmpFailure::UnsupportedCompression},
        {"JPEG inside", with(bytes, 30, 4), BmpFailure::UnsupportedCompression},
        {"bit fields on 24 bits", with(bytes, 30, 3), BmpFailure::UnsupportedCompression},
    };
    // The huge-size case also has far too few pixel bytes, yet it must report TooLarge. The
    // declared size is therefore judged before the data length.
    for (const Case& c : cases) {
        RasterImage image;
        // The image already holds a 2 x 2 picture before loading, so the empty() check below shows
        // that a failed load clears it rather than leaving the old contents.
        ASSERT_TRUE(image.Create(2, 2, 24));
        qbsupport::BmpLoad load = Load(c.bytes, &image);
        EXPECT_EQ(load.failure, c.failure) << c.name;
        EXPECT_TRUE(image.empty()) << c.name;
    }
}

TEST(BmpFile, TheFileSizeFieldIsNotTrusted) {
    // The fixture writes 0 there; a wrong large value must not matter either.
    std::string bytes = MakeBmp(BmpSpec{});
    // Sets bytes 2 to 4 of the little-endian size field, so the field reads 0x00FFFFFF, far beyond
    // the real file.
    bytes[2] = '\xFF', bytes[3] = '\xFF', bytes[4] = '\xFF';
    RasterImage image;
    EXPECT_TRUE(Load(bytes, &image).ok());
    // Four 24-bit pixels make 12 bytes, already a multiple of 4, times 3 rows: the pixel size
    // comes from the header, not from the size field.
    EXPECT_EQ(image.bitsSize(), 12 * 3);
}

TEST(BmpFile, AMissingFileCannotBeOpened) {
    RasterImage image;
    EXPECT_EQ(qbsupport::LoadBmp("/nonexistent/picture.bmp", &image).failure,
              BmpFailure::CannotOpen);
    // "/" exists but is a directory, and it must also be reported as CannotOpen.
    EXPECT_EQ(qbsupport::LoadBmp("/", &image).failure, BmpFailure::CannotOpen);
}

} // namespace
