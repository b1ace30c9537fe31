// Command 2071 in this process against the real host tables: the image XObject, its matrix,
// key colours, opacity, blank pages, ranges, shared streams, refusals.
#include "bmp_fixtures.h"
#include "command_fixture.h"
#include "edit_fixtures.h"
#include "stamping/image_layout.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

namespace {

using qbtest::BmpSpec;
using qbtest::RunCommand;

constexpr int32_t kStampImage = 2071;

// The fields are the command arguments in the order Run sends them. first and last count pages
// from 0, and last -1 reaches the final page. selection 1 keeps odd pages and 2 keeps even pages,
// and blank "1" also stamps pages marked as blank.
struct Stamp {
    int keyMode = 1, key = 0, layout = 6;
    std::string opacity = "100", tag = "Logo";
    int first = 0, last = -1, selection = 0;
    std::string blank = "0";
    int behind = 0;
};

// The image XObjects the pages draw, read with qpdf.
struct Drawn {
    // Images are pushed in page order, so a page that draws no image shifts the later indices.
    std::vector<QPDFObjectHandle> images; // one per page that draws one
    std::vector<std::string> contents;
};

class StampImageCommand : public qbtest::PluginCommands {
protected:
    std::string Pdf(const std::vector<std::string>& pages, const char* name = "doc.pdf") {
        std::string file = dir.file(name);
        qbtest::MakeContentPdf(file, qbtest::ContentPdf{pages});
        return file;
    }
    std::string Bmp(const BmpSpec& picture, const char* name = "pic.bmp") {
        std::string file = dir.file(name);
        qbtest::WriteBmp(file, picture);
        return file;
    }
    // Sends the twelve arguments as strings in the command's fixed order.
    qbtest::HandlerReply Run(const std::string& pdf, const std::string& bmp, const Stamp& s) {
        return RunCommand(kStampImage,
                          {pdf, std::to_string(s.keyMode), std::to_string(s.key),
                           std::to_string(s.layout), s.opacity, bmp, s.tag, std::to_string(s.first),
                           std::to_string(s.last), std::to_string(s.selection), s.blank,
                           std::to_string(s.behind)});
    }
    Drawn Read(const std::string& pdf) {
        // The returned object handles belong to this QPDF, so it is kept in pdf_. The next Read
        // replaces it, so handles from an earlier Drawn should not be used after that.
        pdf_ = std::make_unique<QPDF>();
        pdf_->processFile(pdf.c_str());
        Drawn drawn;
        for (auto& page : QPDFPageDocumentHelper(*pdf_).getAllPages()) {
            for (auto& [name, image] : page.getImages())
                drawn.images.push_back(image);
            drawn.contents.push_back(
                qbtest::PageContentOf(pdf, static_cast<int>(drawn.contents.size())));
        }
        return drawn;
    }
    std::unique_ptr<QPDF> pdf_;
};

// A 4 x 3 24-bit picture must become one FlateDecode RGB image with no mask. It is drawn after the
// page's own content, inside a marked sequence with the tag as its name.
TEST_F(StampImageCommand, WritesTheImageXObjectAndATaggedSequenceOnTop) {
    std::string pdf = Pdf({"0 0 m 5 5 l S"});
    BmpSpec picture;
    picture.pelsPerMetre = 5906; // 150 dpi: a 24-bit picture keeps it
    auto reply = Run(pdf, Bmp(picture), Stamp{});
    ASSERT_EQ(reply.result, 1) << reply.text();
    EXPECT_EQ(reply.text(), "");
    EXPECT_EQ(qbtest::QpdfCheck(pdf), 0) << qbtest::QpdfCheckReport(pdf);
    Drawn drawn = Read(pdf);
    ASSERT_EQ(drawn.images.size(), 1u);
    QPDFObjectHandle dict = drawn.images[0].getDict();
    EXPECT_EQ(dict.getKey("/Width").getIntValue(), 4);
    EXPECT_EQ(dict.getKey("/Height").getIntValue(), 3);
    EXPECT_EQ(dict.getKey("/ColorSpace").getName(), "/DeviceRGB");
    EXPECT_EQ(dict.getKey("/Filter").getName(), "/FlateDecode");
    EXPECT_EQ(dict.getKey("/Name").getName(), "/X");
    EXPECT_EQ(dict.getKey("/Decode").unparse(), "[ 0 1 0 1 0 1 ]");
    EXPECT_FALSE(dict.hasKey("/Mask"));
    // Rows from the top, red green blue.
    auto data = drawn.images[0].getStreamData(qpdf_dl_generalized);
    std::string rgb(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    // 4 x 3 pixels at 3 bytes each.
    ASSERT_EQ(rgb.size(), 36u);
    uint32_t first = picture.pixel(1, 2);
    // Pixel (1, 2) sits at ((2 * 4) + 1) * 3 in top-first rows, with red first and blue third.
    EXPECT_EQ(static_cast<uint8_t>(rgb[(2 * 4 + 1) * 3]), first >> 16);
    EXPECT_EQ(static_cast<uint8_t>(rgb[(2 * 4 + 1) * 3 + 2]), first & 0xFF);
    // Layout 6: the lower-left corner, 4 x 3 pixels at 150 dpi.
    const std::string& content = drawn.contents[0];
    // 4 pixels at 150 dpi are 4 / 150 * 72 = 1.92 points wide, and 3 are 1.44 high. Layout 6 puts
    // the translation at 0 0.
    EXPECT_NE(content.find("/Logo BMC\nq\n1.9"), std::string::npos) << content;
    EXPECT_NE(content.find(" 0 0 1.4"), std::string::npos) << content;
    EXPECT_LT(content.find("0 0 m 5 5 l S"), content.find("/Logo BMC")) << content;
}

TEST_F(StampImageCommand, PalettePicturesArePlacedAtSeventyTwoDpiAndBehindWhenAsked) {
    std::string pdf = Pdf({"0 0 m 5 5 l S"});
    BmpSpec picture;
    picture.bits = 1;
    picture.palette = {0x000000, 0xFFFFFF};
    picture.pelsPerMetre = 11811; // 300 dpi, dropped with the palette
    picture.pixel = [](int x, int) { return static_cast<uint32_t>(x % 2); };
    Stamp stamp;
    // behind 1 must put the marked sequence at the start of the content, and the 4-pixel width
    // must come out as 4 points because the palette picture loses its resolution.
    stamp.behind = 1;
    ASSERT_EQ(Run(pdf, Bmp(picture), stamp).result, 1);
    std::string content = Read(pdf).contents[0];
    EXPECT_EQ(content.rfind("/Logo BMC\nq\n4.000", 0), 0u) << content; // one pixel a point
}

// Only pixel (0, 0) from the top is white, and the rest is 0x102030. Mode 2 masks white, and mode
// 5 masks 0x102030. Mode 6 takes the key's low byte as red, so 0x0A0B0C gives 12, 11, 10. Mode 1
// writes no mask.
TEST_F(StampImageCommand, KeyColoursBecomeMasks) {
    BmpSpec picture;
    picture.pixel = [](int x, int y) { return x == 0 && y == 0 ? 0xFFFFFFu : 0x102030u; };
    std::string bmp = Bmp(picture);
    struct Case {
        int mode, key;
        std::string mask;
    } cases[] = {{2, 0, "[ 255 255 255 255 255 255 ]"},
                 {5, 0, "[ 16 16 32 32 48 48 ]"},
                 {6, 0x0A0B0C, "[ 12 12 11 11 10 10 ]"},
                 {1, 0x0A0B0C, ""}};
    for (const Case& c : cases) {
        std::string pdf = Pdf({"0 0 m 5 5 l S"});
        Stamp stamp;
        stamp.keyMode = c.mode;
        stamp.key = c.key;
        ASSERT_EQ(Run(pdf, bmp, stamp).result, 1);
        QPDFObjectHandle dict = Read(pdf).images.at(0).getDict();
        EXPECT_EQ(dict.hasKey("/Mask") ? dict.getKey("/Mask").unparse() : "", c.mask) << c.mode;
    }
}

TEST_F(StampImageCommand, OpacityBelowOneHundredUsesAnExtendedGraphicsState) {
    std::string bmp = Bmp(BmpSpec{});
    for (const char* opacity : {"50", "100", "150", "-1"}) {
        std::string pdf = Pdf({"0 0 m 5 5 l S"});
        Stamp stamp;
        stamp.opacity = opacity;
        auto reply = Run(pdf, bmp, stamp);
        ASSERT_EQ(reply.result, 1) << reply.text();
        std::string resources = qbtest::PageResourcesOf(pdf, 0);
        bool half = std::string(opacity) == "50";
        // Only 50 adds an ExtGState. 100, 150 and -1 are all accepted without one.
        EXPECT_EQ(resources.find("/ExtGState") != std::string::npos, half) << opacity << resources;
        if (half) {
            EXPECT_NE(resources.find("/ca 0.5"), std::string::npos) << resources;
            EXPECT_NE(resources.find("/CA 0.5"), std::string::npos) << resources;
        }
    }
}

// The page marked as blank is skipped by default. The three stamped pages share a single image
// stream.
TEST_F(StampImageCommand, RangesSelectionsAndBlankPages) {
    const std::string blank = "/Korv_BP_WHITEPAGE BMC EMC";
    std::string bmp = Bmp(BmpSpec{});
    std::string pdf = Pdf({"0 0 m 5 5 l S", blank, "0 0 m 5 5 l S", "0 0 m 5 5 l S"});
    ASSERT_EQ(Run(pdf, bmp, Stamp{}).result, 1);
    Drawn drawn = Read(pdf);
    EXPECT_EQ(drawn.contents[1], blank);
    EXPECT_EQ(drawn.images.size(), 3u);
    // The same picture on every page is one stream.
    EXPECT_EQ(drawn.images[0].getObjGen(), drawn.images[2].getObjGen());
    Stamp blanks;
    blanks.blank = "1";
    // With blank "1", the range of page index 1 alone stamps the blank page.
    blanks.first = blanks.last = 1;
    ASSERT_EQ(Run(pdf, bmp, blanks).result, 1);
    EXPECT_NE(Read(pdf).contents[1].find("/Logo BMC"), std::string::npos);

    std::string before = qbkit::ReadFile(pdf);
    Stamp backwards;
    // A reversed range reports success but writes nothing: the file still matches `before` after
    // the next case.
    backwards.first = 3, backwards.last = 2;
    EXPECT_EQ(Run(pdf, bmp, backwards).result, 1);
    Stamp none;
    none.first = none.last = 0, none.selection = 2; // page 1 is odd
    auto reply = Run(pdf, bmp, none);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.text(), "No page of the range was stamped.");
    EXPECT_TRUE(qbkit::ReadFile(pdf) == before);
    Stamp odd;
    odd.selection = 1;
    ASSERT_EQ(Run(pdf, bmp, odd).result, 1);
    drawn = Read(pdf);
    // Odd pages 1 and 3 get a second stamp. Page index 2 now has two, and page index 3 keeps the
    // one from the first run.
    EXPECT_EQ(qbkit::Count(drawn.contents[2], "/Logo BMC"), 2u);
    EXPECT_EQ(qbkit::Count(drawn.contents[3], "/Logo BMC"), 1u);
}

// Each refusal returns 0 with a message that starts with the given text, and it leaves the PDF
// byte-identical.
TEST_F(StampImageCommand, RefusalsSayWhyAndLeaveTheFileAlone) {
    std::string pdf = Pdf({"0 0 m 5 5 l S", "0 0 m 5 5 l S"});
    std::string before = qbkit::ReadFile(pdf);
    std::string good = Bmp(BmpSpec{});
    std::string cut = dir.file("cut.bmp");
    qbkit::WriteFile(cut, qbkit::ReadFile(good).substr(0, 40));
    BmpSpec tiny;
    tiny.width = tiny.height = 1;
    // At 1 pixel per metre, the page measures 0 x 0 pixels.
    tiny.pelsPerMetre = 1; // the page is less than a pixel at this resolution
    struct Case {
        std::string bmp;
        int layout;
        std::string text;
    } cases[] = {
        {dir.file("missing.bmp"), 4,
         "cannot read picture " + dir.file("missing.bmp") + ": the file is missing"},
        {cut, 4, "cannot read picture " + cut + ": the file is damaged or cut short."},
        {good, 12, "unknown picture layout 12: the layouts are 1 to 11."},
        {Bmp(tiny, "tiny.bmp"), 1,
         "cannot place picture " + dir.file("tiny.bmp") + ": the page is 0 x 0"},
        {dir.file("tiny.bmp"), 2, ""}, // stretching ignores the resolution: it works
    };
    for (const Case& c : cases) {
        Stamp stamp;
        stamp.layout = c.layout;
        auto reply = Run(pdf, c.bmp, stamp);
        if (c.text.empty()) {
            EXPECT_EQ(reply.result, 1) << reply.text();
            // The successful stretch changes the file, so the reference bytes are taken again.
            before = qbkit::ReadFile(pdf);
            continue;
        }
        EXPECT_EQ(reply.result, 0) << c.text;
        EXPECT_EQ(reply.text().rfind(c.text, 0), 0u) << reply.text();
        EXPECT_TRUE(qbkit::ReadFile(pdf) == before) << c.text;
    }
}

// For each layout, the row gives the layout in the unrotated box at 90, 180 and 270 degrees.
// Corners cycle 4, 6, 7, 5 and edges cycle 8, 11, 10, 9, while 1 and 3 never change.
TEST(ImageLayoutTable, RotatedPagesMapLayoutsToTheUnrotatedBox) {
    struct Row {
        int layout, at90, at180, at270;
    } rows[] = {{4, 6, 7, 5},   {5, 4, 6, 7},   {6, 7, 5, 4},   {7, 5, 4, 6}, {8, 11, 10, 9},
                {9, 8, 11, 10}, {10, 9, 8, 11}, {11, 10, 9, 8}, {1, 1, 1, 1}, {3, 3, 3, 3}};
    for (const Row& r : rows) {
        EXPECT_EQ(qbsupport::UnrotatedLayout(r.layout, 0), r.layout);
        EXPECT_EQ(qbsupport::UnrotatedLayout(r.layout, 90), r.at90);
        EXPECT_EQ(qbsupport::UnrotatedLayout(r.layout, 180), r.at180);
        EXPECT_EQ(qbsupport::UnrotatedLayout(r.layout, 270), r.at270);
    }
}

} // namespace
