// Group 4 pages of command 2055: a page stored as one Group 4 strip goes into the PDF with its
// strip unchanged, one in several strips through its DIB; both show the source page's pixels
// exactly as mutool renders them and as poppler decodes them (no code shared with ours).
#include "command_fixture.h"
#include "imaging/image_library.h"
#include "import_fixtures.h"
#include "pdf_checks.h"

#include "testkit/testkit.h"

#include <qpdf/QPDF.hh>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace importtest;
using qbtest::RunCommand;

namespace {

// The strips of page 0 as stored, one after the other.
std::string storedStrips(const std::string& path) {
    // The deleter runs only on a handle that opened, so a failed open just returns empty.
    std::unique_ptr<TIFF, void (*)(TIFF*)> t(TIFFOpen(path.c_str(), "r"), TIFFClose);
    if (!t)
        return {};
    std::string out;
    // Raw strips are the coded bytes as stored, without decoding, joined in strip order.
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t.get()); ++s) {
        tmsize_t size = TIFFRawStripSize(t.get(), s);
        std::string strip(static_cast<std::size_t>(size), '\0');
        // A failed or short read empties the whole result, which the caller's ASSERT_FALSE then
        // catches.
        if (size <= 0 || TIFFReadRawStrip(t.get(), s, strip.data(), size) != size)
            return {};
        out += strip;
    }
    return out;
}

// The image of page 1 as poppler decodes it (pdfimages writes a 1-bit image as PBM, 1 bits
// black), as grey levels; empty on failure.
std::vector<uint8_t> PopplerBilevel(const std::string& pdf, const std::string& scratch) {
    // pdfimages names the first image it extracts after this prefix, so the file read below is
    // poppler-000.pbm.
    std::string base = scratch + "/poppler";
    // -f 1 -l 1 limits the extraction to page 1.
    qbkit::ProcessResult r = qbkit::RunProcess({"pdfimages", "-f", "1", "-l", "1", pdf, base});
    if (r.status != 0)
        return {};
    std::ifstream in(base + "-000.pbm", std::ios::binary);
    std::string magic;
    uint32_t width = 0, height = 0;
    in >> magic >> width >> height;
    // Skips the single whitespace byte between the PBM header and its binary rows.
    in.get();
    // P4 rows are padded to whole bytes: a width of 203 takes 26 bytes per row.
    std::size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> bits(rowBytes * height);
    in.read(reinterpret_cast<char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
    // Checked after the read, so a short file and a format other than raw PBM both give an empty
    // result.
    if (!in || magic != "P4")
        return {};
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            pixels.push_back((bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255);
    return pixels;
}

// Takes the page by value, so the caller's page keeps its own strip setting.
Page inStrips(Page page, uint32_t rows) {
    page.rowsPerStrip = rows;
    return page;
}

// Both paths sit in the fixture's temporary folder.
class G4Import : public qbtest::PluginCommands {
protected:
    std::string pdf = dir.file("out.pdf");
    std::string tif = dir.file("in.tif");
};

TEST_F(G4Import, OneStripPagesKeepTheirDataAndEveryPageShowsItsPixels) {
    struct Case {
        const char* what;
        Page page;
        // True when the page is written as a single strip, which should be taken into the PDF as
        // stored.
        bool oneStrip;
    } cases[] = {
        {"white is zero", BilevelPage(203, 101, 100, true), true},
        {"black is zero", BilevelPage(517, 333, 150, false), true},
        {"white is zero, strips of 16 rows", inStrips(BilevelPage(203, 101, 100, true), 16), false},
        {"black is zero, strips of 40 rows", inStrips(BilevelPage(517, 333, 150, false), 40),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first, so a PDF left over from the previous case cannot pass.
        std::filesystem::remove(pdf);
        ASSERT_TRUE(WriteTiff(tif, {c.page}));
        // A result of 1 is success; the failure cases in the other tests expect 0.
        ASSERT_EQ(RunCommand(2055, {tif, pdf}).result, 1);
        std::string output;
        EXPECT_TRUE(QpdfChecksPass(pdf, &output)) << output;

        QPDF q;
        q.processFile(pdf.c_str());
        std::vector<QPDFObjectHandle> pages = q.getAllPages();
        ASSERT_EQ(pages.size(), 1u);
        QPDFObjectHandle xobjects = pages[0].getKey("/Resources").getKey("/XObject");
        // Each page carries exactly one image.
        ASSERT_EQ(xobjects.getKeys().size(), 1u);
        QPDFObjectHandle image = xobjects.getKey(*xobjects.getKeys().begin());
        QPDFObjectHandle dict = image.getDict();
        EXPECT_EQ(dict.getKey("/Filter").getName(), "/CCITTFaxDecode");
        EXPECT_EQ(dict.getKey("/ColorSpace").getName(), "/DeviceGray");
        EXPECT_EQ(dict.getKey("/BitsPerComponent").getIntValue(), 1);
        QPDFObjectHandle parms = dict.getKey("/DecodeParms");
        ASSERT_TRUE(parms.isDictionary());
        // In the PDF CCITTFaxDecode parameters, a K of -1 selects pure Group 4 coding.
        EXPECT_EQ(parms.getKey("/K").getIntValue(), -1);
        EXPECT_EQ(parms.getKey("/Columns").getIntValue(), c.page.width);
        // A missing /BlackIs1 counts as false, the PDF default.
        bool blackIs1 =
            parms.getKey("/BlackIs1").isBool() && parms.getKey("/BlackIs1").getBoolValue();
        // Only coded data taken over from a black-is-zero page need the other sense of the bits.
        EXPECT_EQ(blackIs1, c.oneStrip && c.page.photometric == 1);
        std::string stored = storedStrips(tif);
        ASSERT_FALSE(stored.empty());
        auto raw = image.getRawStreamData();
        std::string data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
        // Pages in several strips are coded again from their DIB, so their data must differ from
        // the stored strips.
        EXPECT_EQ(data == stored, c.oneStrip);

        // Rendering at the page's own dpi gives one output pixel for each source pixel, so both
        // decoders must match the expected pixels exactly.
        std::vector<uint8_t> expected = ExpectedPixels(c.page, 1);
        Raster mupdf = Render(pdf, 1, c.page.dpi, 1, dir.path());
        ASSERT_EQ(mupdf.width, c.page.width);
        ASSERT_EQ(mupdf.height, c.page.height);
        EXPECT_EQ(LargestDifference(mupdf.pixels, expected), 0);
        EXPECT_EQ(LargestDifference(PopplerBilevel(pdf, dir.path()), expected), 0);
    }
}

TEST_F(G4Import, MixedPagesKeepTheirOrderAndSizes) {
    // Group 4 pages taken over whole between pages that go through DIBs.
    std::vector<Page> pages = {BilevelPage(100, 80, 100, true), GreyPage(50, 40, 100),
                               inStrips(BilevelPage(144, 72, 100, false), 8),
                               BilevelPage(90, 45, 300, false)};
    ASSERT_TRUE(WriteTiff(tif, pages));
    ASSERT_EQ(RunCommand(2055, {tif, pdf}).result, 1);
    std::vector<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 4u);
    // pdfimages reports the grey page as "image". The bilevel pages are all ccitt, whether their
    // strip was taken over whole or coded again.
    const char* encodings[] = {"ccitt", "image", "ccitt", "ccitt"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(images[i].page, i + 1);
        EXPECT_EQ(images[i].width, static_cast<int>(pages[i].width));
        EXPECT_EQ(images[i].encoding, encodings[i]);
    }
    EXPECT_EQ(PageSizes(pdf), (std::vector<std::string>{"72 x 57.6", "36 x 28.8", "103.68 x 51.84",
                                                        "21.6 x 10.8"}));
    // The grey page at index 1 is not rendered here; only the three bilevel pages are compared.
    for (int i : {0, 2, 3}) {
        SCOPED_TRACE(i);
        Raster r = Render(pdf, i + 1, pages[i].dpi, 1, dir.path());
        EXPECT_EQ(LargestDifference(r.pixels, ExpectedPixels(pages[i], 1)), 0);
    }
}

TEST(G4ImageLibrary, TheGroup4EntryPointIsOptional) {
    qbkit::TempDir dir;
    std::string tif = dir.file("g4.tif");
    ASSERT_TRUE(WriteTiff(tif, {BilevelPage(64, 32, 100, true)}));
    struct Case {
        std::string library;
        bool hasGroup4;
    } cases[] = {{QB_PLEXI_WITHOUT_G4, false}, {qbsupport::ImageLibraryPath(), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        qbsupport::UnloadImageLibrary(); // imports earlier in this process leave it bound
        ASSERT_EQ(qbsupport::LoadImageLibrary(c.library.c_str()), 1);
        EXPECT_EQ(qbsupport::ImagePageCount(tif.c_str()), 1);
        qb::GlobalHandle g4(qbsupport::ImageLoadG4Data(tif.c_str(), 0, nullptr));
        EXPECT_EQ(static_cast<bool>(g4), c.hasGroup4);
        qb::GlobalHandle dib(qbsupport::ImageLoadDib(tif.c_str(), 0, nullptr));
        EXPECT_TRUE(dib);
        // Unloaded again, so the next case, and later tests, bind afresh.
        qbsupport::UnloadImageLibrary();
    }
}

} // namespace
