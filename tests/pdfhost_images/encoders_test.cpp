// The encoders against independent decoders: libtiff's fax decoder for Group 4, libjpeg for DCT.
#include "image_fixtures.h"
#include "images/dct_params.h"
#include "images/encoders.h"
#include "pdfhost/api/errors.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <tiffio.h>

#include <cstdio>
#include <memory>

namespace {

using namespace qbhost::images;
using qbtest::ReaderOver;

// Decodes Group 4 data of width × height through a TIFF that carries it as its one strip.
// Returns the rows as libtiff delivers them (1 = black).
std::string DecodeG4(const std::string& data, std::uint32_t width, std::uint32_t height,
                     const qbtest::ScratchDir& dir) {
    // The encoded bytes go into a TIFF file and are read back through libtiff, so a decoder
    // separate from the encoder under test turns them into rows again.
    std::string path = dir.file("g4.tif");
    {
        // Closing the writer at the end of this scope completes the file before it is reopened for
        // reading below.
        std::unique_ptr<TIFF, void (*)(TIFF*)> out(TIFFOpen(path.c_str(), "w"), TIFFClose);
        TIFFSetField(out.get(), TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(out.get(), TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(out.get(), TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(out.get(), TIFFTAG_SAMPLESPERPIXEL, 1);
        // MinIsWhite makes libtiff hand back 1 bits for black, which is the opposite of the
        // fixture's 1-is-white rows.
        TIFFSetField(out.get(), TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(out.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        // All rows sit in one strip, so the whole encoded stream is written unchanged as strip 0.
        TIFFSetField(out.get(), TIFFTAG_ROWSPERSTRIP, height);
        TIFFWriteRawStrip(out.get(), 0, const_cast<char*>(data.data()),
                          static_cast<tmsize_t>(data.size()));
    }
    std::unique_ptr<TIFF, void (*)(TIFF*)> in(TIFFOpen(path.c_str(), "r"), TIFFClose);
    // Rows are packed to whole bytes. Width 203 gives 26 bytes per row, and the last byte holds 5
    // padding bits.
    std::size_t rowBytes = (width + 7) / 8;
    std::string rows(rowBytes * height, '\0');
    for (std::uint32_t y = 0; y < height; ++y)
        if (TIFFReadScanline(in.get(), rows.data() + y * rowBytes, y, 0) < 0)
            return {};
    return rows;
}

// Clears the bits past width in each row, which carry nothing.
std::string MaskPadding(std::string rows, std::uint32_t width, std::uint32_t height) {
    // The mask keeps the top width % 8 bits of each row's last byte. For width 203, 203 % 8 = 3
    // and 0xFF00 >> 3 = 0x1FE0, which narrows to 0xE0. When width is a multiple of 8 the rows are
    // returned unchanged.
    std::size_t rowBytes = (width + 7) / 8;
    if (width % 8)
        for (std::uint32_t y = 0; y < height; ++y)
            rows[y * rowBytes + rowBytes - 1] &= static_cast<char>(0xFF00 >> (width % 8));
    return rows;
}

// Flips every bit so that rows with 1 as white can be compared with libtiff's rows with 1 as
// black.
std::string Inverted(std::string rows) {
    for (auto& c : rows)
        c = static_cast<char>(~c);
    return rows;
}

TEST(CcittEncoder, Group4DataDecodesToTheRowsWithBlackAsZeroBits) {
    qbtest::ScratchDir dir;
    // Width 203 leaves padding bits in each row, 1728 packs into whole bytes, and 8 is a single
    // byte per row.
    for (std::uint32_t width : {203u, 1728u, 8u}) {
        SCOPED_TRACE(width);
        const std::uint32_t height = 97;
        std::string rows = qbtest::BilevelPattern(width, height);
        // Reads of at most 37 bytes cross row boundaries: 37 is longer than a 26-byte row and does
        // not divide 216.
        PixelRows source(ReaderOver(rows, 37), (width + 7) / 8, height);
        // With BlackIs1 false, 0 bits in the source are black, so the decoded rows must equal the
        // inverted source. Padding is masked on both sides because those bits carry nothing.
        std::string g4 = EncodeCcittG4(source, width, false);
        std::string decoded = DecodeG4(g4, width, height, dir);
        ASSERT_FALSE(decoded.empty());
        EXPECT_EQ(MaskPadding(decoded, width, height), MaskPadding(Inverted(rows), width, height));
    }
}

TEST(CcittEncoder, BlackIs1KeepsTheBitsAsTheyAre) {
    qbtest::ScratchDir dir;
    std::string rows = qbtest::BilevelPattern(64, 40);
    PixelRows source(ReaderOver(rows), 8, 40);
    // With BlackIs1 true, 1 bits in the source are black, which is libtiff's own convention, so no
    // inversion is needed. Width 64 has no padding, so no masking is needed either.
    std::string decoded = DecodeG4(EncodeCcittG4(source, 64, true), 64, 40, dir);
    EXPECT_EQ(decoded, rows);
}

TEST(CcittEncoder, AWhiteA4PageTakesAFewBytesPerRow) {
    const std::uint32_t width = 2480, height = 3508;
    // Every byte is 0xFF, which is white when BlackIs1 is false. 2480 / 8 gives 310 whole bytes
    // per row.
    std::string rows((width / 8) * height, '\xFF');
    PixelRows source(ReaderOver(rows, 1 << 16), width / 8, height);
    std::string g4 = EncodeCcittG4(source, width, false);
    // Each blank row is one vertical-mode code; the whole page stays under a kilobyte.
    EXPECT_GT(g4.size(), 0u);
    // 3508 rows in under 1024 bytes means an average of less than about 2.4 bits per row.
    EXPECT_LT(g4.size(), 1024u);
}

// Holds the header facts libjpeg reports together with the decoded samples. Sampling factors are
// kept for at most the first three components.
struct DecodedJpeg {
    std::uint32_t width = 0, height = 0;
    int components = 0;
    int hSamples[3] = {}, vSamples[3] = {};
    int firstLumaQuant = 0;
    std::vector<std::uint8_t> pixels;
};

// libjpeg's standard error manager ends the process on a fatal error, so malformed data never
// returns from here.
DecodedJpeg DecodeJpeg(const std::string& data) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    jpeg_read_header(&cinfo, TRUE);
    DecodedJpeg d;
    d.width = cinfo.image_width;
    d.height = cinfo.image_height;
    d.components = cinfo.num_components;
    for (int i = 0; i < cinfo.num_components && i < 3; ++i) {
        d.hSamples[i] = cinfo.comp_info[i].h_samp_factor;
        d.vSamples[i] = cinfo.comp_info[i].v_samp_factor;
    }
    // Takes the first entry of quantisation table slot 0, or -1 when the stream defines no such
    // table.
    d.firstLumaQuant = cinfo.quant_tbl_ptrs[0] ? cinfo.quant_tbl_ptrs[0]->quantval[0] : -1;
    jpeg_start_decompress(&cinfo);
    // Each output row holds output_width × output_components bytes: 192 for a 64-pixel RGB image.
    std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * cinfo.output_components;
    d.pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each call reads one row into its place and advances output_scanline, which ends the
        // loop.
        JSAMPROW row = d.pixels.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return d;
}

// Empty text stands for absent parameters and becomes a null object, not an empty dictionary.
QPDFObjectHandle DctParams(const std::string& text) {
    return text.empty() ? QPDFObjectHandle::newNull() : QPDFObjectHandle::parse(text);
}

TEST(DctEncoder, EncodingDictionarySetsTablesAndSampling) {
    struct Case {
        const char* params;
        // The table's values follow 16 × QFactor: 0.9 gives 14, 0.5 gives 8, 2 gives 32, and no
        // dictionary gives 16. The empty case also shows the default sampling of 2 × 2 for luma
        // and 1 for chroma.
        int quant; // first luminance quantiser: 16 scaled by QFactor
        int hLuma, vLuma, hChroma;
    };
    const Case cases[] = {
        {"<< /Columns 64 /Rows 48 /Colors 3 /QFactor 0.9 /Blend 1 /HSamples [2 1 1 2] "
         "/VSamples [2 1 1 2] >>",
         14, 2, 2, 1},
        {"", 16, 2, 2, 1},
        {"<< /QFactor 0.5 /HSamples [1 1 1] /VSamples [1 1 1] >>", 8, 1, 1, 1},
        {"<< /QFactor 2 /HSamples [2 1 1] /VSamples [1 1 1] >>", 32, 2, 1, 1},
    };
    std::string rows = qbtest::ColourBands(64, 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // ColourBands stores three bytes per pixel, so each of the 48 rows is 64 × 3 bytes long.
        PixelRows source(ReaderOver(rows), 64 * 3, 48);
        std::string jpeg = EncodeDct(source, DctSettingsFrom(DctParams(c.params), 64, 48, 3));
        DecodedJpeg d = DecodeJpeg(jpeg);
        EXPECT_EQ(d.width, 64u);
        EXPECT_EQ(d.height, 48u);
        EXPECT_EQ(d.components, 3);
        EXPECT_EQ(d.firstLumaQuant, c.quant);
        EXPECT_EQ(d.hSamples[0], c.hLuma);
        EXPECT_EQ(d.vSamples[0], c.vLuma);
        EXPECT_EQ(d.hSamples[1], c.hChroma);
        EXPECT_EQ(d.vSamples[2], 1);
    }
}

TEST(DctEncoder, ColoursSurviveInRgbOrder) {
    std::string rows = qbtest::ColourBands(64, 64);
    PixelRows source(ReaderOver(rows), 64 * 3, 64);
    DecodedJpeg d =
        DecodeJpeg(EncodeDct(source, DctSettingsFrom(DctParams("<< /QFactor 0.9 >>"), 64, 64, 3)));
    ASSERT_EQ(d.pixels.size(), rows.size());
    // Block centres, away from the edges that chroma subsampling blurs.
    for (std::uint32_t by = 0; by < 4; ++by)
        for (std::uint32_t bx = 0; bx < 4; ++bx) {
            // Indexes the centre pixel of each 16-pixel band, 8 pixels from every edge. Block (1,
            // 2), for example, gives ((40 × 64) + 24) × 3 = 7752.
            std::size_t at = ((by * 16 + 8) * 64 + bx * 16 + 8) * 3;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(d.pixels[at + k], static_cast<std::uint8_t>(rows[at + k]), 12)
                    << "block " << bx << "," << by << " channel " << k;
        }
}

TEST(DctEncoder, GreyImagesHaveOneComponent) {
    std::string rows = qbtest::GreyRamp(40, 30);
    // Width 40 and height 30 are not multiples of 8, so the encoder must handle partial blocks.
    // The centre sample at 15 × 40 + 20 = 620 is compared within 8 levels.
    PixelRows source(ReaderOver(rows), 40, 30);
    DecodedJpeg d = DecodeJpeg(EncodeDct(source, DctSettingsFrom(DctParams(""), 40, 30, 1)));
    EXPECT_EQ(d.components, 1);
    ASSERT_EQ(d.pixels.size(), rows.size());
    EXPECT_NEAR(d.pixels[15 * 40 + 20], static_cast<std::uint8_t>(rows[15 * 40 + 20]), 8);
}

TEST(DctParams, ContradictionsAndBadValuesAreRefused) {
    // Each entry conflicts with the 64 × 48 three-colour image or holds a value the parser
    // refuses. The last entry is an array where a dictionary is expected.
    const char* bad[] = {
        "<< /Colors 4 >>",         "<< /Columns 10 >>",       "<< /Rows 1 >>",
        "<< /QFactor 0 >>",        "<< /QFactor (x) >>",      "<< /HSamples [2 1] >>",
        "<< /VSamples [5 1 1] >>", "<< /HSamples [0 1 1] >>", "[1 2]",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        try {
            DctSettingsFrom(DctParams(text), 64, 48, 3);
            // ADD_FAILURE records the failure but lets the loop continue, so every case is tried.
            // Exceptions other than HostError are not caught here.
            ADD_FAILURE() << "accepted";
        } catch (const qbapi::HostError& e) {
            EXPECT_EQ(e.code(), qbapi::err::kBadParameter);
        }
    }
}

} // namespace
