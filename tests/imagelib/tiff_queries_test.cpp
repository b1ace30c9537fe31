// Page count, LZW detection, colour space and bits per sample of TIFF pages; libtiff messages.
#include "support/case_names.h"
#include "support/fixtures.h"
#include "tiff_open.h"

#include "platform/sinks.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <new>

using fixtures::TiffPage;

namespace {

// Builds a 4-by-2 page of zeros holding two rows, each rounded up to whole bytes: 1-bit grey needs
// (4+7)/8 = 1 byte per row and 2 in all, while 8-bit RGB needs (96+7)/8 = 12 per row and 24 in
// all.
TiffPage smallPage(uint16_t photometric, uint16_t bits, uint16_t samplesPerPixel = 1) {
    TiffPage page = fixtures::Page(4, 2, photometric, bits, samplesPerPixel);
    page.samples.assign((size_t(4) * bits * samplesPerPixel + 7) / 8 * 2, 0);
    // Only palette pages get a colour map, which a palette image needs to be a complete page.
    if (photometric == PHOTOMETRIC_PALETTE)
        fixtures::BlackColourMap(page);
    return page;
}

// One parameter row: the page to write, with the colour-space code and bits per sample the queries
// must return for it.
struct PageCase {
    const char* name;
    TiffPage page;
    int32_t colourSpace;
    int32_t bitsPerSample;
};

// Lets gtest name a failing case instead of printing the struct as raw bytes.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

class PageQueries : public testing::TestWithParam<PageCase> {};

TEST_P(PageQueries, ColourSpaceAndBitsPerSample) {
    // The page under test is the second of the file, after a bilevel one.
    std::string path = fixtures::ScratchPath(std::string(GetParam().name) + ".tif");
    ASSERT_TRUE(fixtures::WriteTiff(path, {smallPage(PHOTOMETRIC_MINISWHITE, 1), GetParam().page}));
    // Index 1 selects the case's page, and the checks on index 0 then show that each query reads
    // the page it is asked for rather than the first.
    EXPECT_EQ(Plexi_GetCSInfo(path.c_str(), 1), GetParam().colourSpace);
    EXPECT_EQ(Plexi_GetBPS(path.c_str(), 1), GetParam().bitsPerSample);
    EXPECT_EQ(Plexi_GetCSInfo(path.c_str(), 0), 1);
    EXPECT_EQ(Plexi_GetBPS(path.c_str(), 0), 1);
}

// White-is-zero and black-is-zero pages both map to code 1, and YCbCr is expected as 255; bits per
// sample come back as stored, so 16-bit grey gives 16.
INSTANTIATE_TEST_SUITE_P(
    Photometrics, PageQueries,
    testing::Values(PageCase{"white_is_zero", smallPage(PHOTOMETRIC_MINISWHITE, 1), 1, 1},
                    PageCase{"black_is_zero", smallPage(PHOTOMETRIC_MINISBLACK, 8), 1, 8},
                    PageCase{"rgb", smallPage(PHOTOMETRIC_RGB, 8, 3), 2, 8},
                    PageCase{"palette", smallPage(PHOTOMETRIC_PALETTE, 4), 3, 4},
                    PageCase{"cmyk", smallPage(PHOTOMETRIC_SEPARATED, 8, 4), 4, 8},
                    PageCase{"lab", smallPage(PHOTOMETRIC_CIELAB, 8, 3), 5, 8},
                    PageCase{"ycbcr", smallPage(PHOTOMETRIC_YCBCR, 8, 3), 255, 8},
                    PageCase{"grey16", smallPage(PHOTOMETRIC_MINISBLACK, 16), 1, 16}),
    fixtures::ByCaseName());

// Index 2 is the last valid page of three. An index past the end, or a negative one, gives 0 from
// the colour-space query and -1 from the bits query, the same values an unreadable file gives.
TEST(TiffQueries, PagesOutsideTheFileFail) {
    std::string path = fixtures::ScratchPath("three_pages.tif");
    TiffPage page = smallPage(PHOTOMETRIC_MINISBLACK, 8);
    ASSERT_TRUE(fixtures::WriteTiff(path, {page, page, page}));
    EXPECT_EQ(Plexi_PageCount(path.c_str()), 3);
    EXPECT_EQ(Plexi_GetCSInfo(path.c_str(), 2), 1);
    EXPECT_EQ(Plexi_GetCSInfo(path.c_str(), 7), 0);
    EXPECT_EQ(Plexi_GetBPS(path.c_str(), 7), -1);
    EXPECT_EQ(Plexi_GetCSInfo(path.c_str(), -1), 0);
    EXPECT_EQ(Plexi_GetBPS(path.c_str(), -1), -1);
}

// Only the second page of the first file is LZW, so a check of the first page alone would return
// 0. PackBits in the second file shows that other compressions do not count.
TEST(TiffQueries, LzwOnAnyPageCounts) {
    TiffPage plain = smallPage(PHOTOMETRIC_MINISBLACK, 8);
    TiffPage lzw = plain;
    lzw.compression = COMPRESSION_LZW;
    TiffPage packBits = plain;
    packBits.compression = COMPRESSION_PACKBITS;
    std::string second = fixtures::ScratchPath("lzw_second.tif");
    std::string none = fixtures::ScratchPath("no_lzw.tif");
    ASSERT_TRUE(fixtures::WriteTiff(second, {plain, lzw}));
    ASSERT_TRUE(fixtures::WriteTiff(none, {plain, packBits}));
    EXPECT_EQ(Plexi_IsLZW(second.c_str()), 1);
    EXPECT_EQ(Plexi_IsLZW(none.c_str()), 0);
}

TEST(TiffQueries, UnreadableFilesFailWithOneMessageEach) {
    std::string notTiff = fixtures::ScratchPath("not_a_tiff.tif");
    FILE* file = std::fopen(notTiff.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not a TIFF file at all", file);
    std::fclose(file);
    std::string absent = fixtures::ScratchPath("absent.tif");

    // Covers both ways an open can fail: content libtiff rejects, and a path that does not exist.
    for (const std::string& path : {notTiff, absent}) {
        // Declared inside the loop so each path's boxes are counted on their own; each of the four
        // calls opens the file itself and must show exactly one box.
        qb::CaptureSinks sinks;
        EXPECT_EQ(Plexi_PageCount(path.c_str()), 0);
        EXPECT_EQ(Plexi_IsLZW(path.c_str()), 0);
        EXPECT_EQ(Plexi_GetCSInfo(path.c_str(), 0), 0);
        EXPECT_EQ(Plexi_GetBPS(path.c_str(), 0), -1);
        ASSERT_EQ(sinks.messageBoxes().size(), 4u) << path;
        for (const qb::MessageBoxRequest& box : sinks.messageBoxes()) {
            // libtiff names the file as the module of header errors.
            EXPECT_EQ(box.caption, path == absent ? "TIFFOpen Error" : path + " Error");
            EXPECT_EQ(box.icon, qb::MessageIcon::Exclamation);
            EXPECT_NE(box.text.find(path == absent ? "No such file" : "Not a TIFF"),
                      std::string::npos)
                << box.text;
        }
    }
}

TEST(TiffMessages, ModuleNamesTheCaptionAndWarningsStaySilent) {
    qb::CaptureSinks sinks;
    // Builds a real va_list from its variadic arguments so the handlers are called the way libtiff
    // calls them, with no TIFF handle and no client data.
    auto call = [](int (*handler)(TIFF*, void*, const char*, const char*, va_list),
                   const char* module, const char* format, ...) {
        va_list args;
        va_start(args, format);
        handler(nullptr, nullptr, module, format, args);
        va_end(args);
    };
    call(plexi::TiffErrorHandler, "TIFFReadDirectory", "bad value %d for %s", 7, "tag");
    call(plexi::TiffErrorHandler, nullptr, "no module");
    call(plexi::TiffWarningHandler, "TIFFReadDirectory", "unknown field %d", 1);
    // The warning handler shows no box, so only the two errors appear.
    ASSERT_EQ(sinks.messageBoxes().size(), 2u);
    EXPECT_EQ(sinks.messageBoxes()[0].caption, "TIFFReadDirectory Error");
    EXPECT_EQ(sinks.messageBoxes()[0].text, "bad value 7 for tag");
    EXPECT_EQ(sinks.messageBoxes()[1].caption, "TIFFLIB Error");
    EXPECT_EQ(sinks.messageBoxes()[1].text, "no module");
}

TEST(TiffMessages, AFailingMessageBoxDoesNotUnwindThroughLibtiff) {
    std::string notTiff = fixtures::ScratchPath("not_a_tiff_thrown.tif");
    FILE* file = std::fopen(notTiff.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("this is not a TIFF file either", file);
    std::fclose(file);
    int shown = 0;
    // Counts each attempt and then throws, to check that an exception from the box is stopped
    // before it reaches libtiff's C frames.
    qb::MessageBoxSink previous = qb::SetMessageBoxSink([&shown](const qb::MessageBoxRequest&) {
        ++shown;
        throw std::bad_alloc();
    });
    int32_t pages = -1;
    // The open fails and its box throws, yet the count must still come back as 0 with no
    // exception.
    EXPECT_NO_THROW(pages = Plexi_PageCount(notTiff.c_str()));
    // Restored right after the call so that no later box in the process reaches the throwing sink.
    qb::SetMessageBoxSink(previous);
    EXPECT_EQ(pages, 0);
    EXPECT_EQ(shown, 1);
}

TEST(TiffMessages, WarningsOnAFileShowNothing) {
    // An unknown private tag makes libtiff warn while reading the directory.
    std::string path = fixtures::ScratchPath("unknown_tag.tif");
    {
        // Written and closed inside its own block, so the file is complete before it is read
        // below.
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        // Registers tag 65000 as one LONG value on this write handle only; a later reader has no
        // such definition, and that is what raises the warning.
        static const TIFFFieldInfo info[] = {
            {65000, 1, 1, TIFF_LONG, FIELD_CUSTOM, 1, 0, const_cast<char*>("Private")}};
        TIFFMergeFieldInfo(tiff, info, 1);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1u);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, 65000, 5u);
        uint8_t pixel = 0;
        TIFFWriteScanline(tiff, &pixel, 0, 0);
        TIFFClose(tiff);
    }
    qb::CaptureSinks sinks;
    EXPECT_EQ(Plexi_PageCount(path.c_str()), 1);
    // Decoding reads the directory again, so its warning must stay silent here too.
    qb::GlobalHandle dib(Plexi_LoadDIB(path.c_str(), 0, nullptr));
    EXPECT_TRUE(dib);
    EXPECT_TRUE(sinks.messageBoxes().empty());
}

} // namespace
