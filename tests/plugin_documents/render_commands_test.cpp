// Commands 1051 and 2201 through the dispatcher: sizes, placement, paper, reply room, failures.
#include "command_fixture.h"
#include "pdf_pages.h"
#include "platform/code_page.h"
#include "platform/string_resources.h"

#include <algorithm>

using namespace qbtest;
using namespace qbdocs;

namespace {

// A successful 1051 or 2201 reply starts with the 40-byte BITMAPINFOHEADER, followed at once by
// the rows.
const uint8_t* Dib(const HandlerReply& r) {
    return reinterpret_cast<const uint8_t*>(r.block.data());
}

// The loose threshold lets anti-aliased edges count as black, while `White` demands exact paper.
bool Black(const uint8_t* px) {
    return px[0] < 64 && px[1] < 64 && px[2] < 64;
}
bool White(const uint8_t* px) {
    return px[0] == 255 && px[1] == 255 && px[2] == 255;
}

// `letter` has corner squares on page 1 and an all-black page 2. `turned` repeats the squares with
// `/Rotate` 90, and `blank` paints nothing.
class RenderCommands : public PluginCommands {
protected:
    void SetUp() override {
        PluginCommands::SetUp();
        WritePdf(letter, {{"0 0 612 792", "", 0, CornerSquares(50)},
                          {"0 0 612 792", "", 0, "0 g 0 0 612 792 re f"}});
        WritePdf(turned, {{"0 0 612 792", "", 90, CornerSquares(50)}});
        WritePdf(blank, {{"0 0 612 792", "", 0, ""}});
    }
    std::string letter = dir.file("letter.pdf");
    std::string turned = dir.file("turned.pdf");
    std::string blank = dir.file("blank.pdf");
};

TEST_F(RenderCommands, ThumbnailFitsThePageIntoTheBox) {
    const struct {
        std::string* file;
        int width, height;
    } cases[] = {{&letter, 73, 95}, {&turned, 95, 73}};
    for (const auto& c : cases) {
        // A 100 × 100 box fits a letter page at 12 percent: 612 × 0.12 = 73.44 gives 73, and 792 ×
        // 0.12 = 95.04 gives 95.
        HandlerReply r = RunCommand(1051, {*c.file, "1", "100", "100"}, 64 * 1024);
        ASSERT_EQ(r.result, 1) << *c.file;
        const uint8_t* dib = Dib(r);
        std::size_t stride = (std::size_t(c.width) * 3 + 3) & ~std::size_t(3);
        EXPECT_EQ(DibInt32(dib), 40);
        EXPECT_EQ(DibInt32(dib + 4), c.width);
        EXPECT_EQ(DibInt32(dib + 8), c.height);
        EXPECT_EQ(dib[14], 24);
        EXPECT_EQ(DibInt32(dib + 20), int32_t(stride * c.height));
        // Rows of 73 × 3 = 219 pad to 220 bytes, so the DIB ends at 40 + 220 × 95 = 20940. The
        // byte after it must keep the fill value.
        EXPECT_EQ(r.block[40 + stride * c.height], kUntouched) << "nothing past the bitmap";
        // Corner squares of 50 points are 6 pixels at 12 percent; the middle is paper.
        EXPECT_TRUE(Black(DibPixel(dib, 1, 1)));
        EXPECT_TRUE(Black(DibPixel(dib, c.width - 2, c.height - 2)));
        EXPECT_TRUE(White(DibPixel(dib, c.width / 2, c.height / 2)));
    }
}

TEST_F(RenderCommands, ThumbnailPageNumberOneIsViewIndexZero) {
    HandlerReply thumb = RunCommand(1051, {letter, "1", "100", "100"}, 64 * 1024);
    // 1051 counts pages from 1 while 2201 counts from index 0. The next arguments are width,
    // height, zoom and the x and y offsets.
    HandlerReply view = RunCommand(2201, {letter, "0", "73", "95", "0", "0", "0"}, 64 * 1024);
    HandlerReply second = RunCommand(2201, {letter, "1", "73", "95", "0", "0", "0"}, 64 * 1024);
    ASSERT_EQ(thumb.result, 1);
    ASSERT_EQ(view.result, 1);
    ASSERT_EQ(second.result, 1);
    EXPECT_TRUE(White(DibPixel(Dib(view), 36, 47)));
    EXPECT_TRUE(Black(DibPixel(Dib(view), 1, 1)));
    EXPECT_TRUE(Black(DibPixel(Dib(second), 36, 47))) << "index 1 is the black second page";
}

TEST_F(RenderCommands, ViewAtFullZoomShowsTheWholePage) {
    HandlerReply r =
        RunCommand(2201, {letter, "0", "612", "792", "65536", "0", "0"}, 2 * 1024 * 1024);
    ASSERT_EQ(r.result, 1) << r.text();
    const uint8_t* dib = Dib(r);
    EXPECT_EQ(DibInt32(dib + 4), 612);
    EXPECT_EQ(DibInt32(dib + 8), 792);
    // The squares cover pixels 0–49 and 562–611 across, and 0–49 and 742–791 down. That makes
    // (563, 743) black and (559, 739) white.
    for (auto [x, y] : {std::pair{1, 1}, {48, 48}, {610, 1}, {1, 790}, {610, 790}, {563, 743}})
        EXPECT_TRUE(Black(DibPixel(dib, x, y))) << x << "," << y;
    for (auto [x, y] : {std::pair{52, 52}, {306, 396}, {559, 739}})
        EXPECT_TRUE(White(DibPixel(dib, x, y))) << x << "," << y;
}

TEST_F(RenderCommands, ViewWithZoomZeroFitsAtHalfSize) {
    // Zoom 0 fits the page into the 306 × 396 area, so the squares shrink to 25 pixels: (23, 23)
    // is inside and (27, 27) is outside.
    HandlerReply r = RunCommand(2201, {letter, "0", "306", "396", "0", "0", "0"}, 1024 * 1024);
    ASSERT_EQ(r.result, 1) << r.text();
    const uint8_t* dib = Dib(r);
    EXPECT_TRUE(Black(DibPixel(dib, 23, 23)));
    EXPECT_TRUE(White(DibPixel(dib, 27, 27)));
    EXPECT_TRUE(Black(DibPixel(dib, 304, 394)));
    EXPECT_TRUE(White(DibPixel(dib, 153, 198)));
}

TEST_F(RenderCommands, PositiveYOffsetShowsALowerPart) {
    // A y offset of 100 lifts the page by 100 pixels. The bottom squares move from rows 742–791 to
    // 642–691, and rows 692 and below are past the page.
    HandlerReply r =
        RunCommand(2201, {letter, "0", "612", "792", "65536", "0", "100"}, 2 * 1024 * 1024);
    ASSERT_EQ(r.result, 1) << r.text();
    const uint8_t* dib = Dib(r);
    // The bottom squares (user y 0..50) now end 100 pixels above the bitmap's bottom edge.
    EXPECT_TRUE(Black(DibPixel(dib, 1, 690)));
    EXPECT_TRUE(White(DibPixel(dib, 1, 1))) << "the top squares moved out";
    EXPECT_TRUE(White(DibPixel(dib, 1, 750))) << "below the page";
}

// The render target starts black; where the page paints nothing the host paints paper white.
TEST_F(RenderCommands, EmptyPageIsWhite) {
    HandlerReply r = RunCommand(1051, {blank, "1", "100", "100"}, 64 * 1024);
    ASSERT_EQ(r.result, 1);
    const uint8_t* dib = Dib(r);
    // Every one of the 73 × 95 pixels must be paper white.
    for (int y = 0; y < 95; ++y)
        for (int x = 0; x < 73; ++x)
            ASSERT_TRUE(White(DibPixel(dib, x, y))) << x << "," << y;
}

// A reply that would not fit fails with the bytes it needs and writes nothing past the block
// (the sanitizer watches the end of the block).
TEST_F(RenderCommands, BitmapLargerThanTheReplyFailsWithTheSizeNeeded) {
    // The thumbnail needs 20940 bytes (40 + 220 × 95), far more than 4096.
    HandlerReply thumb = RunCommand(1051, {letter, "1", "100", "100"}, 4096);
    EXPECT_EQ(thumb.result, 0);
    EXPECT_NE(thumb.text().find("20940 bytes"), std::string::npos) << thumb.text();
    HandlerReply view =
        RunCommand(2201, {letter, "0", "612", "792", "65536", "0", "0"}, 100 * 1024);
    EXPECT_EQ(view.result, 0);
    // A full-size view needs 40 + 1836 × 792 bytes, more than 100 KiB.
    EXPECT_NE(view.text().find(std::to_string(40 + 1836 * 792) + " bytes"), std::string::npos)
        << view.text();
}

TEST_F(RenderCommands, TheSizeNeededIsToldInTheHostLanguage) {
    const struct {
        uint32_t language;
        const char* codePage;
        std::string text;
    } rows[] = {
        {qb::kLangEnglish, "UTF-8",
         "The reply needs 20940 bytes but the call area leaves room for 4096."},
        {qb::kLangJapanese, "UTF-8",
         "応答には 20940 バイトが必要ですが、呼び出し領域には 4096 バイトの空きしかありません。"},
        // A Japanese host reads its texts in its own code page.
        {qb::kLangJapanese, "CP932",
         "\x89\x9e\x93\x9a\x82\xc9\x82\xcd 20940 \x83o\x83"
         "C\x83g"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.codePage);
        qb::SetUserLanguage(row.language);
        qb::SetHostCodePage(row.codePage);
        // Only the start of the text is compared. The blank page at 73 × 95 also needs 20940
        // bytes, so both commands report the same number.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{letter, "1", "100", "100"},
              std::vector<std::string>{blank, "0", "73", "95", "0", "0", "0"}}) {
            // Four arguments select the thumbnail command 1051; seven select the view command
            // 2201.
            HandlerReply r = RunCommand(args.size() == 4 ? 1051 : 2201, args, 4096);
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.text().substr(0, row.text.size()), row.text);
        }
    }
}

TEST_F(RenderCommands, FailuresWithAndWithoutErrorText) {
    std::string missing = dir.file("missing.pdf");
    HandlerReply thumbMissing = RunCommand(1051, {missing, "1", "100", "100"});
    EXPECT_EQ(thumbMissing.result, 0);
    // A missing file makes 1051 fail with no text at all: the first 513 bytes stay zero.
    EXPECT_TRUE(std::all_of(thumbMissing.block.begin(), thumbMissing.block.begin() + 513,
                            [](char c) { return c == 0; }));
    // Page numbers 3 and 0 both fall outside the two pages that 1051 counts from 1.
    EXPECT_EQ(RunCommand(1051, {letter, "3", "100", "100"}).result, 0);
    EXPECT_EQ(RunCommand(1051, {letter, "0", "100", "100"}).result, 0);

    HandlerReply viewMissing = RunCommand(2201, {missing, "0", "10", "10", "65536", "0", "0"});
    EXPECT_EQ(viewMissing.result, 0);
    // Unlike 1051, 2201 explains a missing file or a bad index in text. A width of 0 must fail
    // too.
    EXPECT_FALSE(viewMissing.text().empty());
    HandlerReply viewRange = RunCommand(2201, {letter, "2", "10", "10", "65536", "0", "0"});
    EXPECT_EQ(viewRange.result, 0);
    EXPECT_FALSE(viewRange.text().empty());
    EXPECT_EQ(RunCommand(2201, {letter, "0", "0", "10", "65536", "0", "0"}).result, 0);
}

} // namespace
