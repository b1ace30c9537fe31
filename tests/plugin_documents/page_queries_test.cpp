// Commands 1052-1054 and 2063-2067 on files made for each case.
#include "command_fixture.h"
#include "pdf_pages.h"

#include "platform/runtime_dir.h"
#include "platform/window_surface.h"

#include <qpdf/QPDF.hh>

#include <algorithm>
#include <cstring>

using namespace qbtest;
using namespace qbdocs;

namespace {

// Reads a little-endian signed 16-bit value from the reply block. Going through `uint8_t` first
// keeps a `char` above 127 from sign-extending.
int16_t Int16At(const HandlerReply& r, std::size_t at) {
    return int16_t(uint16_t(uint8_t(r.block[at])) | uint16_t(uint8_t(r.block[at + 1])) << 8);
}

// Reads `/Rotate` straight from the file with qpdf, apart from the plugin. A missing or
// non-integer entry counts as 0, and a bad index throws from `at`.
int RotationInFile(const std::string& path, int index) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    QPDFObjectHandle page = pdf.getAllPages().at(std::size_t(index));
    QPDFObjectHandle rotate = page.getKey("/Rotate");
    return rotate.isInteger() ? rotate.getIntValueAsInt() : 0;
}

int PagesInFile(const std::string& path) {
    QPDF pdf;
    pdf.processFile(path.c_str());
    return int(pdf.getAllPages().size());
}

// Three pages: index 0 is A4 turned 90; index 1 is letter with a crop box, turned 270; index 2 is
// upright letter with no crop box.
class PageQueries : public PluginCommands {
protected:
    void SetUp() override {
        PluginCommands::SetUp();
        WritePdf(a4, {{"0 0 595 842", "", 90, ""},
                      {"0 0 612 792", "36 36 576 756", 270, ""},
                      {"0 0 612 792", "", 0, ""}});
    }
    std::string a4 = dir.file("a4.pdf");
};

// 1053 reports the size as displayed. Page 0 is 595 × 842 turned 90, so it reads width 842 and
// height 595.
TEST_F(PageQueries, SizeAsTheReaderSeesIt) {
    HandlerReply r = RunCommand(1053, {a4, "0"});
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.int32At(0), 842);
    EXPECT_EQ(r.int32At(4), 595);
    HandlerReply upright = RunCommand(1053, {a4, "2"});
    EXPECT_EQ(upright.int32At(0), 612);
    EXPECT_EQ(upright.int32At(4), 792);
}

TEST_F(PageQueries, RotationInFourAndTwoBytes) {
    for (const char* index : {"0", "1", "2"}) {
        HandlerReply wide = RunCommand(1052, {a4, index});
        HandlerReply narrow = RunCommand(2063, {a4, index});
        ASSERT_EQ(wide.result, 1);
        ASSERT_EQ(narrow.result, 1);
        EXPECT_EQ(wide.int32At(0), Int16At(narrow, 0)) << index;
        EXPECT_TRUE(ClearedFrom(narrow, 2)) << "only two bytes are written";
    }
    EXPECT_EQ(RunCommand(1052, {a4, "1"}).int32At(0), 270);
}

TEST_F(PageQueries, CropAndMediaBoxes) {
    HandlerReply crop = RunCommand(2064, {a4, "1"});
    HandlerReply media = RunCommand(2065, {a4, "1"});
    ASSERT_EQ(crop.result, 1);
    ASSERT_EQ(media.result, 1);
    // The boxes are 16.16 fixed point in left, top, right, bottom order. The crop "36 36 576 756"
    // becomes {36, 756, 576, 36} shifted by 16.
    const int32_t cropBox[] = {36 << 16, 756 << 16, 576 << 16, 36 << 16};
    const int32_t mediaBox[] = {0, 792 << 16, 612 << 16, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(crop.int32At(std::size_t(i) * 4), cropBox[i]);
        EXPECT_EQ(media.int32At(std::size_t(i) * 4), mediaBox[i]);
    }
    // Page 2 has no crop box, so its crop reply equals its media box in all 16 bytes.
    HandlerReply sameCrop = RunCommand(2064, {a4, "2"});
    HandlerReply sameMedia = RunCommand(2065, {a4, "2"});
    EXPECT_TRUE(
        std::equal(sameCrop.block.begin(), sameCrop.block.begin() + 16, sameMedia.block.begin()));
}

// Index 7 is past the last page. The five commands in this first loop must explain the failure in
// text, while 2064 and 2065 leave the whole block cleared, as they also do for a missing file.
TEST_F(PageQueries, FailuresWithTextExceptForTheBoxes) {
    for (int command : {1052, 2063, 1053, 2066, 2067}) {
        HandlerReply r = RunCommand(command, {a4, "7", "90"});
        EXPECT_EQ(r.result, 0) << command;
        EXPECT_FALSE(r.text().empty()) << command;
    }
    for (int command : {2064, 2065}) {
        HandlerReply r = RunCommand(command, {a4, "7"});
        EXPECT_EQ(r.result, 0) << command;
        EXPECT_TRUE(ClearedFrom(r, 0)) << command;
        EXPECT_TRUE(ClearedFrom(RunCommand(command, {dir.file("missing.pdf"), "0"}), 0));
    }
}

// `qpdf --check` exiting with 0 means the saved file parses cleanly. A rotation of 45 must fail
// with text and leave the file byte for byte as it was.
TEST_F(PageQueries, SetRotationSavesAndChecksClean) {
    ASSERT_EQ(RunCommand(2066, {a4, "2", "180"}).result, 1);
    EXPECT_EQ(RotationInFile(a4, 2), 180);
    EXPECT_EQ(qbkit::RunProcess({"qpdf", "--check", a4}).status, 0);
    std::string before = qbkit::ReadFile(a4);
    HandlerReply bad = RunCommand(2066, {a4, "2", "45"});
    EXPECT_EQ(bad.result, 0);
    EXPECT_FALSE(bad.text().empty());
    EXPECT_EQ(qbkit::ReadFile(a4), before) << "a failed command leaves the file alone";
}

// Removing index 0 leaves two pages and moves the page turned 270 to the front.
TEST_F(PageQueries, DeletePageSavesAndChecksClean) {
    ASSERT_EQ(RunCommand(2067, {a4, "0"}).result, 1);
    EXPECT_EQ(PagesInFile(a4), 2);
    EXPECT_EQ(RotationInFile(a4, 0), 270) << "the old second page is first now";
    EXPECT_EQ(qbkit::RunProcess({"qpdf", "--check", a4}).status, 0);
}

// 1054 draws into the surface a window published: the crop box's top-left corner, as the
// rotated page is seen, lands at the window's origin; offsets move it.
class DrawPage : public PageQueries {
protected:
    void SetUp() override {
        PageQueries::SetUp();
        // Points the platform layer at a folder inside the test directory. `TearDown` sets it back
        // to empty so later tests start without it.
        qb::SetRuntimeDir(dir.file("run"));
        // Crop (100, 100)-(400, 600) turned by 90: the corner seen top-left is user (100, 100),
        // where a 20-point square sits; another square sits at the opposite corner.
        WritePdf(page, {{"0 0 612 792", "100 100 400 600", 90,
                         "0 g 100 100 20 20 re f 380 580 20 20 re f"}});
    }
    void TearDown() override { qb::SetRuntimeDir(""); }
    std::string page = dir.file("turned.pdf");
};

TEST_F(DrawPage, CropBoxCornerAtTheWindowOrigin) {
    HWND window = qb::HwndFromValue(640001);
    qb::WindowSurface surface = qb::WindowSurface::Publish(window, 600, 400, nullptr);
    ASSERT_TRUE(surface);
    qb::SurfaceView view = surface.view();
    // The surface is bottom-up with three bytes per pixel, so row y from the top sits at 400 − 1 −
    // y.
    auto pixel = [&](int x, int y) { return view.bits + (400 - 1 - y) * view.stride + x * 3; };

    // The window number matches the handle the surface was published for.
    ASSERT_EQ(RunCommand(1054, {page, "0", "640001", "0", "0", "0", "100"}).result, 1);
    EXPECT_EQ(pixel(2, 2)[0], 0);
    EXPECT_EQ(pixel(25, 25)[0], 255);
    // The crop is 300 × 500 points; turned by 90 it shows as 500 wide and 300 tall, so the far
    // square ends at pixel (499, 299).
    EXPECT_EQ(pixel(497, 297)[0], 0) << "the far corner at 500 x 300 points, seen turned";

    // After refilling with 0x40, pixels left of and above the offset origin read 255, so the
    // second call repaints those pixels too.
    std::memset(view.bits, 0x40, view.stride * 400);
    // At 50 percent the corner square spans 10 pixels from (30, 40), so (31, 41) is inside it,
    // while (28, 41) and (31, 38) lie just outside.
    ASSERT_EQ(RunCommand(1054, {page, "0", "640001", "12345", "30", "40", "50"}).result, 1);
    EXPECT_EQ(pixel(31, 41)[0], 0);
    EXPECT_EQ(pixel(28, 41)[0], 255);
    EXPECT_EQ(pixel(31, 38)[0], 255);
}

// 640002 has no published surface, and a window value of 0 fails as well.
TEST_F(DrawPage, WindowWithoutSurfaceFailsWithText) {
    HandlerReply r = RunCommand(1054, {page, "0", "640002", "0", "0", "0", "100"});
    EXPECT_EQ(r.result, 0);
    EXPECT_FALSE(r.text().empty());
    EXPECT_EQ(RunCommand(1054, {page, "0", "0", "0", "0", "0", "100"}).result, 0);
}

} // namespace
