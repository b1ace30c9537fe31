// Command 2051 and its routines: image sizes per scale and rotation, the BMP layout, JPEG colours,
// formats that write nothing, and the packed DIB.
#include "command_fixture.h"
#include "imaging/page_bitmaps.h"
#include "pdf_pages.h"
#include "testkit/testkit.h"

#include "platform/dib.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>
#include <memory>

using namespace qbtest;
using namespace qbdocs;

namespace {

// Decoder output: `rgb` holds width × height × 3 bytes in row order, top row first. It is left all
// empty or zero when the file cannot be opened or decoded.
struct Decoded {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// `base` must stay the first member. libjpeg only keeps the `jpeg_error_mgr` pointer in
// `cinfo.err`, and the handler casts that pointer back to the whole struct to reach `jump`.
struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Reads a JPEG file into RGB (reference decoder for the tests; no C++ object in this frame).
bool DecodeJpeg(FILE* file, Decoded* out) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.base);
    // libjpeg's default `error_exit` ends the process. This capture-less lambda converts to a
    // plain function pointer and jumps back to the `setjmp` below, so a bad file makes
    // `DecodeJpeg` return false instead.
    errors.base.error_exit = [](j_common_ptr c) {
        std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1);
    };
    // `setjmp` returns 0 on the first pass. It returns 1 only after `error_exit` jumps here; then
    // the half-built decompressor is released.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Asking for RGB output before `jpeg_start_decompress` makes every file come out at three
    // bytes per pixel, which is what the buffer size below assumes.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out->width = int(cinfo.output_width);
    out->height = int(cinfo.output_height);
    // The size is taken only after `jpeg_start_decompress`, because `output_width` and
    // `output_height` are final only then.
    out->rgb.resize(std::size_t(out->width) * out->height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->rgb.data() + std::size_t(cinfo.output_scanline) * out->width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// A missing file leaves `d` empty because `fopen` returned null. A decode failure resets `d`, so
// partly filled fields never reach the caller. The deleter closes the file on every return path.
Decoded ReadJpeg(const std::string& path) {
    Decoded d;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (f && !DecodeJpeg(f.get(), &d))
        d = Decoded{};
    return d;
}

// `letter` carries a red square over user (100, 100)–(300, 300) on an upright 612 × 792 page.
// `turned` is a blank page with `/Rotate` 90.
class PageImageFiles : public PluginCommands {
protected:
    void SetUp() override {
        PluginCommands::SetUp();
        WritePdf(letter, {{"0 0 612 792", "", 0, "1 0 0 rg 100 100 200 200 re f"}});
        WritePdf(turned, {{"0 0 612 792", "", 90, ""}});
    }
    std::string letter = dir.file("letter.pdf");
    std::string turned = dir.file("turned.pdf");
};

TEST_F(PageImageFiles, BmpSizesPerScaleAndRotation) {
    const struct {
        std::string* pdf;
        const char* scale;
        int32_t width, height;
    } cases[] = {{&letter, "100", 612, 792},
                 {&letter, "50", 306, 396},
                 {&letter, "33", 201, 261},
                 {&turned, "100", 792, 612}};
    for (const auto& c : cases) {
        std::string out = dir.file("page.bmp");
        HandlerReply r = RunCommand(2051, {*c.pdf, "0", "1", c.scale, out, "0"});
        ASSERT_EQ(r.result, 1) << c.scale;
        std::string bmp = qbkit::ReadFile(out);
        ASSERT_GE(bmp.size(), 54u);
        auto u8 = reinterpret_cast<const uint8_t*>(bmp.data());
        // BMP rows are padded to a multiple of four bytes. For example, 201 × 3 = 603 becomes 604.
        std::size_t stride = (std::size_t(c.width) * 3 + 3) & ~std::size_t(3);
        EXPECT_EQ(bmp.substr(0, 2), "BM");
        // File-header and info-header offsets: 2 is the file size, 10 the pixel offset (54), 14
        // the header size (40), 18 and 22 the width and a positive, bottom-up height, 28 the bit
        // count, and 34 the image size.
        EXPECT_EQ(DibInt32(u8 + 2), int32_t(54 + stride * c.height));
        EXPECT_EQ(DibInt32(u8 + 10), 54);
        EXPECT_EQ(DibInt32(u8 + 14), 40);
        EXPECT_EQ(DibInt32(u8 + 18), c.width);
        EXPECT_EQ(DibInt32(u8 + 22), c.height);
        EXPECT_EQ(u8[28], 24);
        EXPECT_EQ(DibInt32(u8 + 34), int32_t(stride * c.height));
        EXPECT_EQ(bmp.size(), 54 + stride * c.height);
    }
}

// 612 pixels make rows of 1836 bytes: 54 + 1836 x 792 bytes, and the red square where it is.
TEST_F(PageImageFiles, LetterBmpRowsAndColours) {
    std::string out = dir.file("letter.bmp");
    ASSERT_EQ(RunCommand(2051, {letter, "0", "1", "100", out, "0"}).result, 1);
    std::string bmp = qbkit::ReadFile(out);
    ASSERT_EQ(bmp.size(), 54u + 1836u * 792u);
    // Skipping the 14-byte file header leaves the BITMAPINFOHEADER at offset 0, where `DibPixel`
    // expects it.
    auto u8 = reinterpret_cast<const uint8_t*>(bmp.data()) + 14;
    // At 100 percent, user y 200 on a 792-point page is row 792 − 200 = 592 counted from the top.
    // Bytes are in BGR order.
    const uint8_t* inside = DibPixel(u8, 200, 792 - 200); // user (200, 200)
    EXPECT_EQ(inside[0], 0);                              // blue
    EXPECT_EQ(inside[2], 255);                            // red
    // Row 100 from the top is user y 692, above the square, so all three channels are paper white.
    const uint8_t* paper = DibPixel(u8, 500, 100);
    EXPECT_EQ(paper[0] + paper[1] + paper[2], 3 * 255);
}

TEST_F(PageImageFiles, JpegShowsRedAsRedAndHonoursQuality) {
    std::string high = dir.file("high.jpg"), low = dir.file("low.jpg");
    // Format 1 writes JPEG. At scale 50 the page is 306 × 396, and the last argument is the
    // quality.
    ASSERT_EQ(RunCommand(2051, {letter, "1", "1", "50", high, "95"}).result, 1);
    ASSERT_EQ(RunCommand(2051, {letter, "1", "1", "50", low, "5"}).result, 1);
    Decoded d = ReadJpeg(high);
    ASSERT_EQ(d.width, 306);
    ASSERT_EQ(d.height, 396);
    // User (200, 200) at 50 percent is pixel x 100 and row 396 − 100 = 296 from the top. The
    // decoded rows run top-down.
    const uint8_t* px = &d.rgb[(std::size_t(396 - 100) * 306 + 100) * 3]; // user (200, 200)
    EXPECT_GT(px[0], 220);
    EXPECT_LT(px[1], 40);
    EXPECT_LT(px[2], 40);
    EXPECT_LT(std::filesystem::file_size(low), std::filesystem::file_size(high));

    // Optimised Huffman coding: the first table (luminance DC) is not the standard one.
    std::string bytes = qbkit::ReadFile(high);
    // A DHT segment is the FF C4 marker, then a two-byte length, then the class/id byte at +4,
    // then 16 code-length counts at +5 to +20.
    std::size_t dht = bytes.find("\xFF\xC4");
    ASSERT_NE(dht, std::string::npos);
    ASSERT_GT(bytes.size(), dht + 21);
    EXPECT_EQ(bytes[dht + 4], 0) << "DC table 0 comes first";
    // These are the counts of the standard luminance DC table. Different counts show the encoder
    // built its own table.
    const char standardDc[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_NE(bytes.compare(dht + 5, 16, std::string(standardDc, 16)), 0);
}

// Each case must return 0, leave no file at the output path (`args[4]`) and give no reply text.
TEST_F(PageImageFiles, FailuresWriteNothing) {
    const struct {
        std::vector<std::string> args;
    } cases[] = {
        {{letter, "2", "1", "100", dir.file("fmt2.out"), "75"}}, // format 2
        {{dir.file("missing.pdf"), "0", "1", "100", dir.file("m.bmp"), "0"}},
        {{letter, "0", "2", "100", dir.file("range.bmp"), "0"}}, // no page 2
        {{letter, "0", "1", "0", dir.file("zero.bmp"), "0"}},    // scale 0
        {{letter, "0", "1", "-50", dir.file("negative.bmp"), "0"}},
    };
    for (const auto& c : cases) {
        HandlerReply r = RunCommand(2051, c.args);
        EXPECT_EQ(r.result, 0) << c.args[4];
        EXPECT_FALSE(std::filesystem::exists(c.args[4])) << c.args[4];
        EXPECT_EQ(r.text(), "");
    }
    // An output folder that does not exist also fails, for BMP and for JPEG alike.
    EXPECT_EQ(RunCommand(2051, {letter, "0", "1", "100", dir.file("no/such/dir.bmp"), "0"}).result,
              0);
    EXPECT_EQ(RunCommand(2051, {letter, "1", "1", "100", dir.file("no/such/dir.jpg"), "0"}).result,
              0);
}

TEST_F(PageImageFiles, BitmapToDibPacksHeaderAndRows) {
    // At scale 10: 612 × 10 / 100 = 61.2 gives 61, and 79.2 gives 79. Rows of 61 × 3 = 183 bytes
    // pad to 184.
    HBITMAP bitmap = qbsupport::RenderPageBitmap(letter.c_str(), 1, 10);
    ASSERT_NE(bitmap, nullptr);
    HGLOBAL dib = qbsupport::BitmapToDib(bitmap);
    ASSERT_NE(dib, nullptr);
    auto* data = static_cast<const uint8_t*>(GlobalLock(dib));
    qb::BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    EXPECT_EQ(h.biWidth, 61);
    EXPECT_EQ(h.biHeight, 79);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biSizeImage, 184u * 79u);
    // The block is the 184 × 79 pixel bytes plus 1064 more, of which the header takes the first
    // 40.
    EXPECT_EQ(GlobalSize(dib), 184u * 79u + 1064u);
    qb::SurfaceView view = qb::BitmapSurface(bitmap);
    // The pixels follow the 40-byte header byte for byte as the bitmap's own surface holds them,
    // in the same bottom-up order and stride.
    EXPECT_EQ(std::memcmp(data + 40, view.bits, h.biSizeImage), 0);
    qbsupport::FreeDib(dib);
    qb::DeleteObject(bitmap);
    EXPECT_EQ(qbsupport::BitmapToDib(nullptr), nullptr);
}

} // namespace
