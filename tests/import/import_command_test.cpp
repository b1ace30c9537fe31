// Command 2055 in this process against the real host tables, with the image library loaded from
// beside the test program: pages checked with pdfinfo, pdfimages, qpdf and mutool renderings.
#include "command_fixture.h"
#include "import_fixtures.h"
#include "pdf_checks.h"

#include "../imagelib/support/fixtures.h"

#include <cstdio>
#include <jpeglib.h>

#include "pdfhost/api/plugin_api.h"

#include <qpdf/QPDF.hh>

#include <cstdlib>
#include <filesystem>

using namespace importtest;
using qbtest::HandlerReply;
using qbtest::RunCommand;

namespace {

struct PageCase {
    const char* what;
    Page page;
    // Points, as width by height: pixels times 72 over dpi, so 2480 by 3508 at 300 dpi is 595.2 by
    // 841.92.
    const char* size; // as pdfinfo prints it
    // pdfimages' word for the colour space; the grey page is stored as an indexed image.
    const char* colour;
    int bitsPerComponent;
    const char* encoding;
    // Channels per pixel in both the rendering and the expected raster.
    int channels;
    int tolerance; // 0: every pixel exact; else block centres within this
};

std::vector<PageCase> Cases() {
    return {
        {"A4 bilevel at 300 dpi", BilevelPage(2480, 3508, 300, false), "595.2 x 841.92", "gray", 1,
         "ccitt", 1, 0},
        {"white is zero, odd height", BilevelPage(203, 101, 100, true), "146.16 x 72.72", "gray", 1,
         "ccitt", 1, 0},
        {"8-bit grey", GreyPage(301, 157, 100), "216.72 x 113.04", "index", 8, "image", 1, 0},
        {"colour, odd height", ColourPage(320, 161, 100), "230.4 x 115.92", "rgb", 8, "jpeg", 3,
         12},
        {"no resolution", GreyPage(64, 48, 0), "64 x 48", "index", 8, "image", 1, 0},
    };
}

// Pixels at the centres of the 16-pixel colour blocks, away from edges JPEG blurs.
std::vector<uint8_t> BlockCentres(const std::vector<uint8_t>& pixels, uint32_t width,
                                  uint32_t height) {
    // For 320 by 161, this takes y from 8 to 152 and x from 8 to 312: 10 rows of 20 centres, 600
    // bytes. It indexes three bytes per pixel, so it is meant only for RGB rasters.
    std::vector<uint8_t> out;
    for (uint32_t y = 8; y + 8 <= height; y += 16)
        for (uint32_t x = 8; x + 8 <= width; x += 16)
            for (int k = 0; k < 3; ++k)
                out.push_back(pixels[(static_cast<std::size_t>(y) * width + x) * 3 + k]);
    return out;
}

class ImageImport : public qbtest::PluginCommands {
protected:
    // EXPECT lets the path be returned even when the write fails, and the failure is still
    // reported.
    std::string Tiff(const std::vector<Page>& pages, const std::string& name = "in.tif") {
        std::string path = dir.file(name);
        EXPECT_TRUE(WriteTiff(path, pages));
        return path;
    }
    std::string pdf = dir.file("out.pdf");
};

TEST_F(ImageImport, EachKindOfPageBecomesOneImagePageOfItsSize) {
    for (const PageCase& c : Cases()) {
        SCOPED_TRACE(c.what);
        // Each case writes the same output path, so the previous PDF is removed first.
        std::filesystem::remove(pdf);
        HandlerReply reply = RunCommand(2055, {Tiff({c.page}), pdf});
        ASSERT_EQ(reply.result, 1);
        EXPECT_TRUE(qbtest::ClearedFrom(reply, 0)) << "nothing but the cleared reply";

        EXPECT_EQ(PageSizes(pdf), std::vector<std::string>{c.size});
        std::vector<ListedImage> images = ListImages(pdf);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].width, static_cast<int>(c.page.width));
        EXPECT_EQ(images[0].height, static_cast<int>(c.page.height));
        EXPECT_EQ(images[0].colour, c.colour);
        EXPECT_EQ(images[0].bitsPerComponent, c.bitsPerComponent);
        EXPECT_EQ(images[0].encoding, c.encoding);
        std::string output;
        EXPECT_TRUE(QpdfChecksPass(pdf, &output)) << output;

        // Rendering at the page's resolution, or at 72 for none, keeps the raster the size of the
        // source page.
        float dpi = c.page.dpi > 0 ? c.page.dpi : 72;
        Raster r = Render(pdf, 1, dpi, c.channels, dir.path());
        ASSERT_EQ(r.width, c.page.width);
        ASSERT_EQ(r.height, c.page.height);
        std::vector<uint8_t> expected = ExpectedPixels(c.page, c.channels);
        if (c.tolerance == 0) {
            EXPECT_EQ(LargestDifference(r.pixels, expected), 0);
        } else {
            // JPEG is lossy, so only block centres are compared, each within the case's tolerance.
            int difference = LargestDifference(BlockCentres(r.pixels, r.width, r.height),
                                               BlockCentres(expected, r.width, r.height));
            EXPECT_GE(difference, 0);
            EXPECT_LE(difference, c.tolerance);
        }
    }
}

TEST_F(ImageImport, GreyPagesCarryAFullGreyTableAndColourPagesTheirDctParameters) {
    ASSERT_EQ(
        RunCommand(2055, {Tiff({GreyPage(40, 30, 100), ColourPage(48, 32, 100)}), pdf}).result, 1);
    QPDF q;
    q.processFile(pdf.c_str());
    std::vector<QPDFObjectHandle> pages = q.getAllPages();
    ASSERT_EQ(pages.size(), 2u);
    // The first, and only, image XObject of page i.
    auto image = [&](std::size_t i) {
        QPDFObjectHandle xobjects = pages[i].getKey("/Resources").getKey("/XObject");
        return xobjects.getKey(xobjects.getKeys().begin()->c_str());
    };
    QPDFObjectHandle cs = image(0).getDict().getKey("/ColorSpace");
    ASSERT_TRUE(cs.isArray());
    EXPECT_EQ(cs.getArrayItem(0).getName(), "/Indexed");
    EXPECT_EQ(cs.getArrayItem(1).getName(), "/DeviceRGB");
    // A hival of 255 means 256 entries, 3 bytes each, which is the 768-byte table checked next.
    EXPECT_EQ(cs.getArrayItem(2).getIntValue(), 255);
    std::string table = cs.getArrayItem(3).getStringValue();
    ASSERT_EQ(table.size(), 768u);
    // Entry 200 starts at byte 600 and is grey 200 in all three components.
    EXPECT_EQ(table.substr(3 * 200, 3), std::string(3, static_cast<char>(200)));
    EXPECT_EQ(image(0).getDict().getKey("/Filter").getName(), "/FlateDecode");

    QPDFObjectHandle colour = image(1).getDict();
    EXPECT_EQ(colour.getKey("/ColorSpace").getName(), "/DeviceRGB");
    EXPECT_EQ(colour.getKey("/Filter").getName(), "/DCTDecode");
    // The colour page carries no DecodeParms entry.
    EXPECT_FALSE(colour.hasKey("/DecodeParms"));
}

TEST_F(ImageImport, MixedFileKeepsPageOrderAndDocumentEntries) {
    std::vector<Page> pages = {BilevelPage(100, 80, 100, false), GreyPage(50, 40, 100),
                               ColourPage(64, 32, 100)};
    ASSERT_EQ(RunCommand(2055, {Tiff(pages), pdf}).result, 1);
    std::vector<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 3u);
    const char* encodings[] = {"ccitt", "image", "jpeg"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(images[i].page, i + 1);
        EXPECT_EQ(images[i].encoding, encodings[i]);
    }
    EXPECT_EQ(PageSizes(pdf),
              (std::vector<std::string>{"72 x 57.6", "36 x 28.8", "46.08 x 23.04"}));
    EXPECT_EQ(InfoField(pdf, "Creator"), "Quillboard(qbsupport-1.2.0.4)");
    EXPECT_EQ(InfoField(pdf, "Producer"), "qbsupport.api - 1.2.0.4");
    EXPECT_EQ(InfoField(pdf, "PDF version"), "1.4");
    EXPECT_EQ(InfoField(pdf, "Optimized"), "yes"); // pdfinfo's word for linearized
}

// A JPEG is one picture: it becomes a one-page document, and its conversion leaves nothing behind.
TEST_F(ImageImport, AJpegBecomesOnePage) {
    // Temporary files are sent to an empty folder of the test's own, so anything the conversion
    // leaves behind shows up there.
    std::string temporaries = dir.file("tmp");
    std::filesystem::create_directories(temporaries);
    const char* oldTmp = std::getenv("TMPDIR");
    std::string keptTmp = oldTmp ? oldTmp : "";
    // Overwrites TMPDIR for the whole process; the old value is put back at the end of the test.
    setenv("TMPDIR", temporaries.c_str(), 1);
    struct Case {
        const char* what;
        int components;
        int dpi; // 0: the JFIF header gives an aspect ratio only
        const char* size;
    };
    for (const Case& c : {Case{"colour, aspect ratio only", 3, 0, "48 x 32"},
                          Case{"grey at 200 dpi", 1, 200, "17.28 x 11.52"}}) {
        SCOPED_TRACE(c.what);
        std::string jpeg = dir.file("in.jpg");
        // A flat mid-grey picture: the test checks size and placement, not pixels.
        std::vector<uint8_t> samples(static_cast<std::size_t>(48) * 32 * c.components, 0x80);
        ASSERT_TRUE(fixtures::EncodeJpeg(
            jpeg, 48, 32, c.components, samples, [&](jpeg_compress_struct& cinfo) {
                // A JFIF density unit of 1 means dots per inch, and 0 means the densities give
                // only an aspect ratio, here 1:1.
                cinfo.density_unit = c.dpi ? 1 : 0;
                cinfo.X_density = cinfo.Y_density = static_cast<unsigned short>(c.dpi ? c.dpi : 1);
            }));
        std::filesystem::remove(pdf);
        HandlerReply reply = RunCommand(2055, {jpeg, pdf});
        ASSERT_EQ(reply.result, 1) << reply.text();
        std::vector<ListedImage> images = ListImages(pdf);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].page, 1);
        EXPECT_EQ(images[0].width, 48);
        EXPECT_EQ(images[0].height, 32);
        EXPECT_EQ(PageSizes(pdf), std::vector<std::string>{c.size});
        EXPECT_TRUE(std::filesystem::is_empty(temporaries)) << "the converted TIFF was left";
    }
    // A file that only starts like a JPEG fails as any unreadable image does.
    qbkit::WriteFile(dir.file("bad.jpg"), std::string("\xff\xd8 not really"));
    std::filesystem::remove(pdf);
    EXPECT_EQ(RunCommand(2055, {dir.file("bad.jpg"), pdf}).result, 0);
    // A failed import must not leave a partial PDF behind.
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_TRUE(std::filesystem::is_empty(temporaries));
    if (oldTmp)
        setenv("TMPDIR", keptTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(ImageImport, FailuresLeaveNoFile) {
    std::string tif = Tiff({GreyPage(20, 10, 100)});
    std::string damaged = dir.file("damaged.tif");
    // Only the first 12 bytes of a valid TIFF remain, so the file starts right but its pages
    // cannot be read.
    qbkit::WriteFile(damaged, qbkit::ReadFile(tif).substr(0, 12));
    qbkit::WriteFile(dir.file("text.tif"), "not an image at all");
    // A missing file, a cut-off TIFF and plain text must all fail the same way, with a cleared
    // reply and no output.
    for (const std::string& image : {dir.file("missing.tif"), damaged, dir.file("text.tif")}) {
        SCOPED_TRACE(image);
        HandlerReply reply = RunCommand(2055, {image, pdf});
        EXPECT_EQ(reply.result, 0);
        EXPECT_TRUE(qbtest::ClearedFrom(reply, 0));
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
    // A save that cannot happen puts the host's text into the reply.
    HandlerReply save = RunCommand(2055, {tif, dir.file("no/such/folder/out.pdf")});
    EXPECT_EQ(save.result, 0);
    // The reply block starts with text rather than being cleared.
    EXPECT_NE(save.block[0], 0);
    EXPECT_FALSE(save.text().empty());
}

} // namespace
