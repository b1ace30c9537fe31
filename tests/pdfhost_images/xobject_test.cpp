// Image XObjects: their dictionaries, their data as qpdf decodes it, and their pixels as
// mutool renders a page that shows them at one point per pixel.
#include "image_fixtures.h"
#include "images/image_xobject.h"
#include "pdfhost/api/errors.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

namespace {

using namespace qbhost::images;
using qbtest::ReaderOver;

// Callers pass the name with its leading slash.
QPDFObjectHandle Name(const char* n) {
    return QPDFObjectHandle::newName(n);
}

// The other attributes, such as the decode array, keep their defaults.
ImageAttributes Attributes(std::uint32_t w, std::uint32_t h, int bpc) {
    ImageAttributes a;
    a.width = w;
    a.height = h;
    a.bitsPerComponent = bpc;
    return a;
}

// The filter name is given without a slash. Empty parameter text gives a null object rather than
// an empty dictionary.
ImageFilter Filter(const std::string& name, const std::string& parms = "",
                   const std::string& encodeParms = "") {
    ImageFilter f;
    f.name = name;
    f.decodeParams = parms.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse(parms);
    f.encodeParams =
        encodeParms.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse(encodeParms);
    return f;
}

// Entry i is (i, i, i), so 768 bytes in total. An Indexed image over this table shows each index
// as the same grey level.
std::string GreyTable() {
    std::string t;
    for (int i = 0; i < 256; ++i)
        t += std::string(3, static_cast<char>(i));
    return t;
}

class ImageXObject : public ::testing::Test {
protected:
    // Every test starts from an empty document, and Render later appends the single page to it.
    void SetUp() override { qpdf.emptyPDF(); }

    // Writes the page, checks it with qpdf and renders it.
    qbtest::Raster Render(QPDFObjectHandle image, std::uint32_t w, std::uint32_t h, bool rgb) {
        std::string pdf = dir.file("page.pdf");
        qbtest::WriteImagePage(qpdf, image, w, h, pdf);
        // Uses EXPECT, so a failed qpdf check is reported while rendering still goes ahead.
        EXPECT_EQ(qbtest::RunTool("qpdf --check '" + pdf + "' >/dev/null 2>&1"), 0);
        return qbtest::RenderWithMutool(pdf, rgb, dir);
    }

    QPDF qpdf;
    qbtest::ScratchDir dir;
};

TEST_F(ImageXObject, Group4PageRendersBitForBit) {
    const std::uint32_t w = 203, h = 117;
    std::string rows = qbtest::BilevelPattern(w, h);
    QPDFObjectHandle image =
        MakeImageXObject(qpdf, Attributes(w, h, 1), Name("/DeviceGray"),
                         Filter("CCITTFaxDecode", "<< /K -1 /Columns 203 >>"), ReaderOver(rows));
    QPDFObjectHandle d = image.getDict();
    EXPECT_TRUE(image.isIndirect());
    EXPECT_EQ(d.getKey("/Subtype").getName(), "/Image");
    EXPECT_EQ(d.getKey("/Filter").getName(), "/CCITTFaxDecode");
    EXPECT_EQ(d.getKey("/DecodeParms").getKey("/K").getIntValue(), -1);
    EXPECT_EQ(d.getKey("/BitsPerComponent").getIntValue(), 1);
    EXPECT_EQ(d.getKey("/Width").getIntValue(), 203);
    EXPECT_EQ(d.getKey("/Height").getIntValue(), 117);

    qbtest::Raster r = Render(image, w, h, false);
    ASSERT_EQ(r.width, w);
    ASSERT_EQ(r.height, h);
    // wrong counts mismatched pixels, so one expectation reports the total instead of one failure
    // per pixel.
    std::size_t rowBytes = (w + 7) / 8, wrong = 0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // Source bits are 1 for white, most significant bit first. The grey raster holds one
            // byte per pixel.
            bool white = (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            wrong += r.pixels[y * w + x] != (white ? 255 : 0);
        }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(ImageXObject, IndexedFlatePageKeepsDataAndPalette) {
    const std::uint32_t w = 61, h = 43;
    std::string rows = qbtest::GreyRamp(w, h);
    // A palette that is not grey, so that its byte order shows.
    std::string table;
    for (int i = 0; i < 256; ++i)
        table += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
    // A high value of 255 means 256 entries of three bytes each, which is the 768-byte string
    // checked below.
    QPDFObjectHandle cs = IndexedColourSpace(Name("/DeviceRGB"), 255, table);
    QPDFObjectHandle image = MakeImageXObject(qpdf, Attributes(w, h, 8), cs,
                                              Filter("FlateDecode", "<< >>"), ReaderOver(rows));
    QPDFObjectHandle d = image.getDict();
    EXPECT_EQ(d.getKey("/Filter").getName(), "/FlateDecode");
    EXPECT_FALSE(d.hasKey("/DecodeParms")); // an empty dictionary says nothing
    EXPECT_EQ(d.getKey("/ColorSpace").getArrayItem(0).getName(), "/Indexed");
    EXPECT_EQ(d.getKey("/ColorSpace").getArrayItem(3).getStringValue().size(), 768u);
    // qpdf_dl_generalized lets qpdf undo the Flate filter, so the decoded bytes must be the index
    // bytes themselves.
    EXPECT_EQ(image.getStreamData(qpdf_dl_generalized)->getSize(), rows.size());
    auto decoded = image.getStreamData(qpdf_dl_generalized);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize()),
              rows);

    qbtest::Raster r = Render(image, w, h, true);
    ASSERT_EQ(r.pixels.size(), rows.size() * 3);
    std::size_t wrong = 0;
    // Each index expands to three RGB bytes, and every one must match the palette exactly.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto index = static_cast<std::uint8_t>(rows[i]);
        for (int k = 0; k < 3; ++k)
            wrong += r.pixels[i * 3 + k] != static_cast<std::uint8_t>(table[index * 3 + k]);
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_F(ImageXObject, GreyIndexedPageRendersItsGreyLevelsExactly) {
    const std::uint32_t w = 64, h = 32;
    std::string rows = qbtest::GreyRamp(w, h);
    QPDFObjectHandle image = MakeImageXObject(
        qpdf, Attributes(w, h, 8), IndexedColourSpace(Name("/DeviceRGB"), 255, GreyTable()),
        Filter("FlateDecode"), ReaderOver(rows));
    qbtest::Raster r = Render(image, w, h, false);
    ASSERT_EQ(r.pixels.size(), rows.size());
    // The grey palette rendered in grey must give back exactly the index bytes.
    EXPECT_EQ(std::string(r.pixels.begin(), r.pixels.end()), rows);
}

TEST_F(ImageXObject, DctPageKeepsItsColours) {
    const std::uint32_t w = 128, h = 64;
    std::string rows = qbtest::ColourBands(w, h);
    QPDFObjectHandle image = MakeImageXObject(
        qpdf, Attributes(w, h, 8), Name("/DeviceRGB"),
        Filter("DCTDecode", "", "<< /QFactor 0.9 /HSamples [2 1 1 2] /VSamples [2 1 1 2] >>"),
        ReaderOver(rows));
    EXPECT_EQ(image.getDict().getKey("/Filter").getName(), "/DCTDecode");
    EXPECT_FALSE(image.getDict().hasKey("/DecodeParms"));
    qbtest::Raster r = Render(image, w, h, true);
    ASSERT_EQ(r.pixels.size(), rows.size());
    // Samples the centres of the 16-pixel blocks, at x 8, 24 … 120 and y 8, 24, 40, 56, within 12
    // levels.
    for (std::uint32_t y = 8; y < h; y += 16)
        for (std::uint32_t x = 8; x < w; x += 16) {
            std::size_t at = (y * w + x) * 3;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(r.pixels[at + k], static_cast<std::uint8_t>(rows[at + k]), 12)
                    << x << "," << y << " channel " << k;
        }
}

TEST_F(ImageXObject, UnfilteredSamplesAreStoredAsTheyCome) {
    std::string rows = qbtest::ColourBands(5, 3);
    // 5 × 3 RGB pixels make 45 bytes, handed out 7 at a time. With no filter name, no /Filter key
    // is written.
    QPDFObjectHandle image = MakeImageXObject(qpdf, Attributes(5, 3, 8), Name("/DeviceRGB"),
                                              Filter(""), ReaderOver(rows, 7));
    EXPECT_FALSE(image.getDict().hasKey("/Filter"));
    auto raw = image.getRawStreamData();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize()), rows);
}

TEST_F(ImageXObject, RequestsThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        ImageAttributes attributes;
        QPDFObjectHandle colourSpace;
        ImageFilter filter;
        // Each case reads the first `bytes` bytes of the 0x55 filler below.
        std::size_t bytes; // how many bytes the stream holds
        qbapi::ErrorCode code;
    };
    using namespace qbapi::err;
    const std::string shortTable(10, '\0');
    const Case cases[] = {
        {"stream too short", Attributes(16, 4, 8), Name("/DeviceGray"), Filter("FlateDecode"), 63,
         kBadParameter},
        {"zero width", Attributes(0, 4, 8), Name("/DeviceGray"), Filter(""), 64, kBadParameter},
        {"too tall", Attributes(4, 70000, 8), Name("/DeviceGray"), Filter(""), 64, kBadParameter},
        {"odd bit depth", Attributes(4, 4, 3), Name("/DeviceGray"), Filter(""), 64, kBadParameter},
        {"unknown colour space", Attributes(4, 4, 8), Name("/Pattern"), Filter(""), 64,
         kBadParameter},
        {"short lookup table", Attributes(4, 4, 8),
         QPDFObjectHandle::parse("[/Indexed /DeviceRGB 255 <00112233>]"), Filter(""), 64,
         kBadParameter},
        {"Group 4 of 8-bit samples", Attributes(4, 4, 8), Name("/DeviceGray"),
         Filter("CCITTFaxDecode", "<< /K -1 /Columns 4 >>"), 64, kBadParameter},
        {"Group 4 with wrong columns", Attributes(16, 4, 1), Name("/DeviceGray"),
         Filter("CCITTFaxDecode", "<< /K -1 /Columns 8 >>"), 64, kBadParameter},
        {"Group 3", Attributes(16, 4, 1), Name("/DeviceGray"),
         Filter("CCITTFaxDecode", "<< /K 0 /Columns 16 >>"), 64, kNotImplemented},
        {"Flate with a predictor", Attributes(4, 4, 8), Name("/DeviceGray"),
         Filter("FlateDecode", "<< /Predictor 15 >>"), 64, kNotImplemented},
        {"DCT of CMYK", Attributes(4, 4, 8), Name("/DeviceCMYK"), Filter("DCTDecode"), 64,
         kNotImplemented},
        {"DCT of 1-bit", Attributes(8, 4, 1), Name("/DeviceGray"), Filter("DCTDecode"), 64,
         kBadParameter},
        {"unknown filter", Attributes(4, 4, 8), Name("/DeviceGray"), Filter("LZWDecode"), 64,
         kNotImplemented},
        {"decode array of the wrong size",
         [] {
             ImageAttributes a = Attributes(4, 4, 8);
             // Four numbers describe two components, while DeviceGray has one.
             a.decode = QPDFObjectHandle::parse("[0 1 0 1]");
             return a;
         }(),
         Name("/DeviceGray"), Filter(""), 64, kBadParameter},
    };
    const std::string bytes(1024, '\x55');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // data stays alive for the whole call, which the reader depends on because it holds a
        // reference to it.
        std::string data = bytes.substr(0, c.bytes);
        try {
            MakeImageXObject(qpdf, c.attributes, c.colourSpace, c.filter, ReaderOver(data));
            // Records the failure without stopping the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const qbapi::HostError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

} // namespace
