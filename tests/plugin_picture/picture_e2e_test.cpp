// qbcall stamp-image through a real qbhost: every layout on pages rotated 0/90/180/270, drawn
// by mutool and looked at pixel by pixel; removal by tag; hostile pictures.
#include "bmp_fixtures.h"
#include "host_session.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>

namespace {

using qbe2e::HostSession;
using qbtest::BmpSpec;

// The checks assume the picture covers kPictureW x kPictureH pixels of a 72 dpi render, one pixel
// for each point.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
constexpr int kPictureW = 40, kPictureH = 20;

// A 200 x 100 point white page per rotation.
void MakeRotatedPdf(const std::string& path, const std::vector<int>& rotations) {
    // Each page holds only a PDF comment as its content, so it renders plain white. The static ID
    // keeps the written file the same on every run.
    QPDF pdf;
    pdf.emptyPDF();
    for (int rotation : rotations) {
        QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
        page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
        page.replaceKey("/MediaBox",
                        QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 200, 100)));
        page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(rotation));
        page.replaceKey("/Contents", QPDFObjectHandle::newStream(&pdf, "% white\n"));
        pdf.addPage(pdf.makeIndirectObject(page), false);
    }
    QPDFWriter writer(pdf, path.c_str());
    writer.setStaticID(true);
    writer.write();
}

// A red picture whose top-left quarter is blue: where it lands and which way up it reads.
BmpSpec MarkedPicture() {
    // The blue quarter is x < 20 and y < 10, counted from the top, so a mirrored or turned picture
    // puts the blue somewhere else.
    BmpSpec picture;
    picture.width = kPictureW;
    picture.height = kPictureH;
    picture.pixel = [](int x, int y) {
        return x < kPictureW / 2 && y < kPictureH / 2 ? kBlue : kRed;
    };
    return picture;
}

struct Raster {
    int width = 0, height = 0;
    std::string rgb;
    uint32_t At(int x, int y) const {
        // rgb holds P6 data: 3 bytes per pixel, rows from the top, no padding.
        std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        auto c = [&](std::size_t i) {
            return static_cast<uint32_t>(static_cast<uint8_t>(rgb[at + i]));
        };
        return c(0) << 16 | c(1) << 8 | c(2);
    }
};

// Page `page` (from 1) as the reader sees it, at 72 dpi, drawn by mutool.
Raster Render(const HostSession& host, const std::string& pdf, int page) {
    // At 72 dpi a 200 x 100 point page renders as 200 x 100 pixels, or 100 x 200 when rotated by
    // 90 or 270. A failed draw or an unreadable header returns width 0.
    std::string out = host.file("page.ppm");
    qbkit::ProcessResult r = qbkit::RunProcess({"mutool", "draw", "-q", "-r", "72", "-c", "rgb",
                                                "-F", "pnm", "-o", out, pdf, std::to_string(page)},
                                               {}, 60);
    Raster raster;
    if (r.status != 0)
        return raster;
    std::string bytes = qbkit::ReadFile(out);
    int maxValue = 0, consumed = 0;
    // %n records where the maximum value ends. The +1 below skips the single whitespace byte that
    // separates the P6 header from the binary data.
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &raster.width, &raster.height, &maxValue,
                    &consumed) != 3)
        return raster;
    raster.rgb = bytes.substr(static_cast<std::size_t>(consumed) + 1);
    return raster;
}

// Near enough: the renderer's anti-aliasing never touches the middle of a quarter.
bool Near(uint32_t a, uint32_t b) {
    // Each of the three channels may differ by at most 8.
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 8)
            return false;
    return true;
}

// The top-left corner of the picture as the reader sees the page (viewW x viewH).
std::pair<int, int> Expected(int layout, int viewW, int viewH) {
    // Layouts 3 to 11 place the picture in the centre, the corners and the edge middles. Any other
    // value falls to the bottom middle. On a 200 x 100 view, the centre is (80, 40).
    int cx = (viewW - kPictureW) / 2, cy = (viewH - kPictureH) / 2;
    int right = viewW - kPictureW, bottom = viewH - kPictureH;
    switch (layout) {
    case 3:
        return {cx, cy};
    case 4:
        return {0, 0};
    case 5:
        return {right, 0};
    case 6:
        return {0, bottom};
    case 7:
        return {right, bottom};
    case 8:
        return {0, cy};
    case 9:
        return {cx, 0};
    case 10:
        return {right, cy};
    default:
        return {cx, bottom};
    }
}

class PictureE2e : public ::testing::Test {
protected:
    // The host must report no problem, and the marked picture is written fresh before every test.
    void SetUp() override {
        ASSERT_EQ(host.problem(), "");
        qbtest::WriteBmp(picture, MarkedPicture());
    }
    qbkit::ProcessResult Stamp(const std::string& pdf, std::vector<std::string> options) {
        // The command takes the PDF and the picture first, then the options.
        std::vector<std::string> args{"stamp-image", pdf, picture};
        args.insert(args.end(), options.begin(), options.end());
        return host.Call(args);
    }
    HostSession host;
    // host is declared before picture, so it is built first and host.file can be used here.
    std::string picture = host.file("logo.bmp");
};

TEST_F(PictureE2e, EveryPlacedLayoutLandsWhereTheReaderExpectsItUpright) {
    const std::vector<int> rotations{0, 90, 180, 270};
    // Each layout stamps its own new PDF, so earlier stamps never show up in later checks.
    for (int layout = 3; layout <= 11; ++layout) {
        std::string pdf = host.file("placed" + std::to_string(layout) + ".pdf");
        MakeRotatedPdf(pdf, rotations);
        qbkit::ProcessResult r = Stamp(pdf, {"--layout", std::to_string(layout)});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (std::size_t i = 0; i < rotations.size(); ++i) {
            Raster page = Render(host, pdf, static_cast<int>(i) + 1);
            // A 90 or 270 turn swaps the seen page to 100 x 200.
            bool turned = rotations[i] % 180 != 0;
            ASSERT_EQ(page.width, turned ? 100 : 200);
            auto [x, y] = Expected(layout, page.width, page.height);
            SCOPED_TRACE(testing::Message()
                         << "layout " << layout << ", rotation " << rotations[i]);
            // (10, 5) is the middle of the blue quarter, and (30, 15) and (30, 5) are the middles
            // of red quarters. Blue at the first point and red at the other two holds only when
            // the picture is upright and not mirrored.
            EXPECT_TRUE(Near(page.At(x + 10, y + 5), kBlue)) << std::hex << page.At(x + 10, y + 5);
            EXPECT_TRUE(Near(page.At(x + 30, y + 15), kRed)) << std::hex << page.At(x + 30, y + 15);
            EXPECT_TRUE(Near(page.At(x + 30, y + 5), kRed));
            // Beside the picture the page stays white.
            int outside = x >= kPictureW ? x - 5 : x + kPictureW + 5;
            EXPECT_TRUE(Near(page.At(outside, y + 10), kWhite))
                << std::hex << page.At(outside, y + 10);
        }
    }
}

TEST_F(PictureE2e, TilesAndStretchFillTheSeenPageUpright) {
    const std::vector<int> rotations{0, 90, 180, 270};
    std::string tiled = host.file("tiled.pdf"), stretched = host.file("stretched.pdf");
    MakeRotatedPdf(tiled, rotations);
    MakeRotatedPdf(stretched, rotations);
    ASSERT_EQ(Stamp(tiled, {"--layout", "tile"}).status, 0);
    ASSERT_EQ(Stamp(stretched, {"--layout", "2"}).status, 0);
    for (std::size_t i = 0; i < rotations.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "rotation " << rotations[i]);
        Raster page = Render(host, tiled, static_cast<int>(i) + 1);
        ASSERT_GT(page.width, 0);
        // With 40 x 20 tiles starting at the top-left of the seen page, these points are the
        // middles of the blue quarters of the tiles at (0,0), (40,0), (0,20) and (80,40).
        for (auto [x, y] : {std::pair<int, int>{10, 5}, {50, 5}, {10, 25}, {90, 45}})
            EXPECT_TRUE(Near(page.At(x, y), kBlue))
                << x << "," << y << " " << std::hex << page.At(x, y);
        // These are the middles of red quarters in the tiles at (0,0) and (40,20).
        for (auto [x, y] : {std::pair<int, int>{30, 15}, {70, 35}, {30, 5}})
            EXPECT_TRUE(Near(page.At(x, y), kRed)) << x << "," << y;
        page = Render(host, stretched, static_cast<int>(i) + 1);
        int w = page.width, h = page.height;
        // A stretched picture fills the whole seen page, so its quarters scale with w and h.
        EXPECT_TRUE(Near(page.At(w / 4, h / 4), kBlue));
        EXPECT_TRUE(Near(page.At(3 * w / 4, h / 4), kRed));
        EXPECT_TRUE(Near(page.At(w / 4, 3 * h / 4), kRed));
        EXPECT_TRUE(Near(page.At(w - 2, h - 2), kRed)); // stretched to the corner
    }
}

// The stamp is checked to change the render, and removing the "Logo_1" tag must then give a
// pixel-identical render.
TEST_F(PictureE2e, RemovingTheTagGivesBackThePageAsItWas) {
    std::string pdf = host.file("removed.pdf");
    MakeRotatedPdf(pdf, {90});
    Raster before = Render(host, pdf, 1);
    ASSERT_EQ(Stamp(pdf, {"--layout", "centre", "--tag", "Logo_1", "--key", "top-left", "--opacity",
                          "50"})
                  .status,
              0);
    EXPECT_NE(Render(host, pdf, 1).rgb, before.rgb);
    qbkit::ProcessResult r = host.Call({"remove-stamps", pdf, "Logo_1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Render(host, pdf, 1).rgb, before.rgb);
}

TEST_F(PictureE2e, HostilePicturesFailWithAReasonAndLeaveThePdfAlone) {
    std::string pdf = host.file("doc.pdf");
    MakeRotatedPdf(pdf, {0, 90});
    std::string before = qbkit::ReadFile(pdf);
    std::string good = qbtest::MakeBmp(BmpSpec{});
    // Writes v little-endian over 4 bytes of a copy of good: offset 18 is the width and 22 the
    // height.
    auto patched = [&](std::size_t at, uint32_t v) {
        std::string b = good;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<char>(v >> (8 * i));
        return b;
    };
    // A full 256-entry palette, so only the RLE compression is unsupported.
    BmpSpec rle;
    rle.bits = 8, rle.compression = 1, rle.palette.assign(256, 0);
    rle.pixel = [](int, int) { return 0u; };
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 3), "cannot read picture"},
        {"zero size", patched(18, 0), "cannot read picture"},
        {"huge declared size", patched(22, 65000), "cannot read picture"},
        {"wrong magic", "GIF89a" + good.substr(6), "unsupported picture format"},
        {"RLE", qbtest::MakeBmp(rle), "unsupported picture format"},
        {"empty file", "", "unsupported picture format"},
    };
    // The same picture path is overwritten for each case. The command must exit with status 1,
    // name the reason, and leave the PDF byte-identical.
    for (const Case& c : cases) {
        qbkit::WriteFile(picture, c.bytes);
        qbkit::ProcessResult r = Stamp(pdf, {"--layout", "4"});
        EXPECT_EQ(r.status, 1) << c.name << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.reason), std::string::npos)
            << c.name << ": " << r.out << r.err;
        EXPECT_TRUE(qbkit::ReadFile(pdf) == before) << c.name;
    }
    // A sound 16-bit 565 bit-field picture must still stamp, so the refusals above are not
    // refusals of every unusual depth.
    BmpSpec fields;
    fields.bits = 16, fields.compression = 3;
    fields.masks[0] = 0xF800, fields.masks[1] = 0x07E0, fields.masks[2] = 0x001F;
    fields.pixel = [](int, int) { return 0xF800u; };
    qbtest::WriteBmp(picture, fields); // sound: converted and stamped
    EXPECT_EQ(Stamp(pdf, {"--layout", "4"}).status, 0);
}

// --help must name all 11 layouts. Usage errors exit with status 3.
TEST_F(PictureE2e, TheFriendlyFormExplainsItself) {
    qbkit::ProcessResult r = host.Call({"stamp-image", "--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* name :
         {"tile", "stretch", "centre", "top-left", "top-right", "bottom-left", "bottom-right",
          "middle-left", "middle-top", "middle-right", "middle-bottom"})
        EXPECT_NE(r.out.find(name), std::string::npos) << name;
    std::string pdf = host.file("doc.pdf");
    MakeRotatedPdf(pdf, {0});
    // Leaving out --layout also counts as a usage error.
    for (std::vector<std::string> bad : {std::vector<std::string>{},
                                         {"--layout", "12"},
                                         {"--layout", "4", "--key", "purple"},
                                         {"--layout", "4", "--pages", "0-2"},
                                         {"--layout", "4", "--opacity", "x"},
                                         {"--layout", "4", "--frobnicate", "1"}})
        EXPECT_EQ(Stamp(pdf, bad).status, 3) << (bad.empty() ? "" : bad.back());
    // Page 2 of a one-page file: nothing to do, and nothing written.
    std::string before = qbkit::ReadFile(pdf);
    // A range entirely past the last page succeeds with nothing written.
    EXPECT_EQ(Stamp(pdf, {"--layout", "4", "--pages", "2-3"}).status, 0);
    EXPECT_TRUE(qbkit::ReadFile(pdf) == before);
    // Only even pages of a one-page file: nothing stamped is a failure.
    r = Stamp(pdf, {"--layout", "4", "--select", "even"});
    // A selection that stamps no page is a failure (status 1) and writes nothing.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE((r.out + r.err).find("No page of the range was stamped"), std::string::npos) << r.out;
    EXPECT_TRUE(qbkit::ReadFile(pdf) == before);
}

} // namespace
