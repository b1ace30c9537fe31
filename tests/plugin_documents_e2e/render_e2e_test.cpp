// Page rendering, page image files and page queries through qbhost and qbcall.
#include "host_session.h"
#include "pdf_pages.h"

#include <gtest/gtest.h>

#include <filesystem>

using qbe2e::HostSession;
using namespace qbdocs;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A BMP file's DIB (after the 14-byte file header); empty when the file is not one.
std::string BmpDib(const std::string& path) {
    std::string bytes = qbkit::ReadFile(path);
    // A BMP needs at least the 14-byte file header plus the 40-byte info header.
    if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0)
        return {};
    return bytes.substr(14);
}

const uint8_t* Pixel(const std::string& dib, int x, int y) {
    return DibPixel(reinterpret_cast<const uint8_t*>(dib.data()), x, y);
}

bool Black(const uint8_t* px) {
    return px[0] < 64 && px[1] < 64 && px[2] < 64;
}

class PageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The session must have come up without a reported problem before any file is written.
        ASSERT_EQ(host.problem(), "");
        WritePdf(letter, {{"0 0 612 792", "", 0, CornerSquares(50)}});
        // `turned` has two pages: the cropped page turned 90 that the window test draws, and an A4
        // page turned 90.
        WritePdf(turned, {{"0 0 612 792", "100 100 400 600", 90,
                           "0 g 100 100 20 20 re f 380 580 20 20 re f"},
                          {"0 0 595 842", "", 90, ""}});
    }
    qbkit::ProcessResult Call(const std::vector<std::string>& args) { return host.Call(args); }
    HostSession host;
    std::string letter = host.file("letter.pdf");
    std::string turned = host.file("turned.pdf");
};

TEST_F(PageCommands, ThumbnailAndViewSubcommands) {
    std::string thumb = host.file("thumb.bmp"), view = host.file("view.bmp");
    qbkit::ProcessResult t = Call({"thumbnail", letter, "1", "100", "100", thumb});
    ASSERT_EQ(t.status, 0) << t.err;
    std::string dib = BmpDib(thumb);
    ASSERT_FALSE(dib.empty());
    // Through the host, the thumbnail of a letter page in a 100 × 100 box is still 73 × 95.
    EXPECT_EQ(DibInt32(reinterpret_cast<const uint8_t*>(dib.data()) + 4), 73);
    EXPECT_EQ(DibInt32(reinterpret_cast<const uint8_t*>(dib.data()) + 8), 95);

    // Zoom 0 fits the page into 306 × 396, half size, as in the unit test: the squares end near
    // pixel 25, and the middle is not black.
    qbkit::ProcessResult v = Call({"view", letter, "1", "306", "396", "0", "0", "0", view});
    ASSERT_EQ(v.status, 0) << v.err;
    dib = BmpDib(view);
    ASSERT_FALSE(dib.empty());
    EXPECT_TRUE(Black(Pixel(dib, 23, 23)));
    EXPECT_TRUE(Black(Pixel(dib, 304, 394)));
    EXPECT_FALSE(Black(Pixel(dib, 153, 198)));

    qbkit::ProcessResult png = Call({"thumbnail", letter, "1", "50", "50", host.file("t.png")});
    EXPECT_EQ(png.status, 0) << png.err;
    // A `.png` output path yields a PNG file, whose signature has "PNG" at bytes 1 to 3.
    EXPECT_EQ(qbkit::ReadFile(host.file("t.png")).substr(1, 3), "PNG");
}

// 1054: the crop box's top-left corner, as the turned page is seen, at the window's origin.
TEST_F(PageCommands, DrawIntoAWindowSurface) {
    std::string out = host.file("draw.bmp");
    // The drawn surface is saved as a BMP, with the same pixel checks as the unit test on the 500
    // × 300 turned crop.
    qbkit::ProcessResult r =
        Call({"draw", turned, "1", "--size", "600x400", "--zoom", "100", "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string dib = BmpDib(out);
    ASSERT_FALSE(dib.empty());
    EXPECT_TRUE(Black(Pixel(dib, 2, 2)));
    EXPECT_FALSE(Black(Pixel(dib, 25, 25)));
    EXPECT_TRUE(Black(Pixel(dib, 497, 297)));
    qbkit::ProcessResult moved = Call({"draw", turned, "1", "--size", "200x200", "--zoom", "50",
                                       "--offset", "30,40", "--out", out});
    ASSERT_EQ(moved.status, 0) << moved.err;
    dib = BmpDib(out);
    EXPECT_TRUE(Black(Pixel(dib, 31, 41)));
    EXPECT_FALSE(Black(Pixel(dib, 28, 41)));
    // Page 5 does not exist, so the host exits with status 1.
    qbkit::ProcessResult bad = Call({"draw", turned, "5", "--size", "10x10", "--out", out});
    EXPECT_EQ(bad.status, 1) << bad.err;
}

TEST_F(PageCommands, PageImageFilesAndQueries) {
    std::string bmp = host.file("page.bmp"), none = host.file("none.out");
    EXPECT_EQ(Call({"2051", letter, "0", "1", "100", bmp, "0"}).status, 0);
    // At 100 percent the file is 54 + 1836 × 792 bytes. Format 2 fails and creates nothing.
    EXPECT_EQ(std::filesystem::file_size(bmp), 54u + 1836u * 792u);
    EXPECT_EQ(Call({"2051", letter, "2", "1", "100", none, "0"}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(none));

    qbkit::ProcessResult size = Call({"--json", "1053", turned, "1"});
    // Index 1 is A4 turned 90, so it reads 842 wide and 595 tall.
    EXPECT_TRUE(Has(size.out, "\"width\":842,\"height\":595")) << size.out;
    qbkit::ProcessResult wide = Call({"--json", "1052", turned, "0"});
    qbkit::ProcessResult narrow = Call({"--json", "2063", turned, "0"});
    EXPECT_TRUE(Has(wide.out, "\"rotation\":90")) << wide.out;
    EXPECT_TRUE(Has(narrow.out, "\"rotation\":90")) << narrow.out;
    qbkit::ProcessResult crop = Call({"--json", "2064", turned, "0"});
    qbkit::ProcessResult media = Call({"--json", "2065", turned, "0"});
    // Values are 16.16 fixed point: 100 × 65536 = 6553600, 600 × 65536 = 39321600, 400 × 65536 =
    // 26214400, 792 × 65536 = 51904512 and 612 × 65536 = 40108032.
    EXPECT_TRUE(Has(crop.out, "[6553600,39321600,26214400,6553600]")) << crop.out;
    EXPECT_TRUE(Has(media.out, "[0,51904512,40108032,0]")) << media.out;
}

TEST_F(PageCommands, RotateAndDeleteSaveCleanFiles) {
    EXPECT_EQ(Call({"2066", turned, "1", "180"}).status, 0);
    EXPECT_TRUE(Has(Call({"--json", "1052", turned, "1"}).out, "\"rotation\":180"));
    // After index 0 is deleted, command 1003 must report one page, and `qpdf --check` must accept
    // the saved file.
    EXPECT_EQ(Call({"2067", turned, "0"}).status, 0);
    EXPECT_TRUE(Has(Call({"--json", "1003", turned}).out, "\"pages\":1"));
    EXPECT_EQ(qbkit::RunProcess({"qpdf", "--check", turned}).status, 0);
}

// A bitmap larger than the call area: "RET_NG" with the bytes needed, nothing past the area.
TEST_F(PageCommands, ReplyBitmapThatDoesNotFitTheArea) {
    std::string args = letter + '\0' + "1" + '\0' + "100" + '\0' + "100" + '\0';
    std::string head;
    std::size_t total = 0;
    // The header states the request's total length, including its own digits. Recomputing with the
    // latest total settles once the digit count stops changing, which four passes reach here.
    for (int i = 0; i < 4; ++i) { // the header's length depends on the total it states
        head = "ACROBAT-PLUGIN-CALL:" + std::to_string(total) + ":1051";
        total = head.size() + 1 + args.size();
    }
    // The arguments follow the header, each ended by a NUL byte.
    std::string request = head + '\0' + args;
    qbe2e::RawCall call = host.Raw(request, 8192, '\x77');
    ASSERT_TRUE(call.answered);
    // The call itself succeeds. The failure shows as "RET_NG" within the first 38 bytes, and the
    // size needed appears in the text that follows.
    EXPECT_EQ(call.result, 1);
    EXPECT_TRUE(Has(call.area.substr(0, 38), "RET_NG")) << call.area.substr(0, 38);
    EXPECT_TRUE(Has(call.area.substr(38, 512), "20940 bytes")) << call.area.substr(38, 200);
    // The area must still be exactly 8192 bytes long.
    EXPECT_EQ(call.area.size(), 8192u);
}

} // namespace
