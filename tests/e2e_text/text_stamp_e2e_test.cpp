// The text stamp (2070) and page numbers (2057, 2068) through qbhost and qbcall: where the
// ink lands on turned pages, what pdftotext reads back, and removal by 2069 and 2072.
#include "host_session.h"
#include "stamp_checks.h"

#include <gtest/gtest.h>

namespace {

using qbe2e::HostSession;
using namespace stampcheck;

// Scale for the 16.16 fixed-point fields the host takes: Fixed(40) gives "2621440", and anything
// finer than 1/65536 is truncated.
constexpr int kFixed = 65536;

std::string Fixed(double value) {
    return std::to_string(static_cast<long long>(value * kFixed));
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// 2070's fields around the ones a case changes.
std::vector<std::string> StampText(const std::string& pdf, const std::string& text, int angle,
                                   int transparency, int render, int first, int last, int selection,
                                   const std::string& blank = "0") {
    // Only the text, angle, transparency, render code, page range, selection and blank flag vary;
    // the rest stay fixed, including the tag tagT that later checks search for.
    return {"2070",
            pdf,
            text,
            "",
            Fixed(40),
            std::to_string(angle),
            "255",
            "0",
            std::to_string(transparency),
            std::to_string(render),
            "tagT",
            std::to_string(first),
            std::to_string(last),
            std::to_string(selection),
            blank,
            "0"};
}

class TextStampE2E : public ::testing::Test {
protected:
    // A failed assert in SetUp stops the test before its body, so no case runs when the host
    // session reports a problem.
    void SetUp() override { ASSERT_EQ(host_.problem(), ""); }
    // Each call rewrites the file from scratch, so a loop that reuses a name starts every pass
    // from unstamped pages.
    std::string Fresh(const std::string& name, int pages) {
        std::string pdf = host_.file(name);
        MakeTurnedPdf(pdf, pages);
        return pdf;
    }
    qbkit::ProcessResult Call(const std::vector<std::string>& args) { return host_.Call(args); }
    HostSession host_{{"LC_ALL=en_US.utf8"}};
};

TEST_F(TextStampE2E, TextReadsAlongItsAngleOnEveryTurnedPage) {
    // Angle 0 reads horizontally on every page, whatever its rotation; angle 90 reads upward.
    for (int angle : {0, 90}) {
        // Four pages cover rotations 0, 90, 180 and 270 once each. The range 0, -1 with selection
        // 0 matches the call that stamps both pages in the blank-page test.
        std::string pdf = Fresh("angle" + std::to_string(angle) + ".pdf", 4);
        auto r = Call(StampText(pdf, "FFFFFFFF", angle, 0, 0, 0, -1, 0));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (int page = 1; page <= 4; ++page) {
            // Render applies the page's /Rotate, so the centre and shape checks hold in the
            // reader's frame.
            Ink ink = InkIn(Render(pdf, page), 0, 0, 1, 1);
            ASSERT_TRUE(ink.any()) << page;
            Gray g = Render(pdf, page);
            // The centre must lie within 5% of the page size: an unturned page at 72 dpi is 595
            // pixels wide, so this allows about 30 pixels.
            EXPECT_NEAR((ink.left + ink.right) / 2.0, g.width / 2.0, g.width * 0.05) << page;
            EXPECT_NEAR((ink.top + ink.bottom) / 2.0, g.height / 2.0, g.height * 0.05) << page;
            if (angle == 0) {
                // Eight F's in a row are far wider than tall; a ratio above three rules out a
                // turned run.
                EXPECT_GT(ink.width(), 3 * ink.height()) << "page " << page;
                EXPECT_GT(ink.top4, ink.bottom4) << "page " << page << " reads upside down";
            } else {
                EXPECT_GT(ink.height(), 3 * ink.width()) << "page " << page;
            }
            EXPECT_TRUE(Has(PageText(pdf, page), "FFFFFFFF")) << page;
        }
    }
}

TEST_F(TextStampE2E, FieldEdgeCases) {
    struct Case {
        const char* name;
        int render, transparency, first, last, selection;
        const char* contentHas; // in page 1's content; "" for no stamp at all
        int ink;                // 1 drawn, 0 nothing drawn, -1 not looked at (light ink)
        // Expected /ca of the single graphics state: transparency 50 gives 0.5 and 0 gives 1.0.
        double opacity;
    } cases[] = {
        {"code 3 fills", 3, 0, 0, 0, 0, "0 Tr", 1, 1.0},
        {"code 4 is invisible", 4, 0, 0, 0, 0, "3 Tr", 0, 1.0},
        {"code 2 fills and strokes", 2, 0, 0, 0, 0, "2 Tr", 1, 1.0},
        {"half transparent", 0, 50, 0, 0, 0, "0 Tr", -1, 0.5},
        {"even pages of an odd one-page range", 0, 0, 0, 0, 2, "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string pdf = Fresh("edge.pdf", 1);
        auto r =
            Call(StampText(pdf, "FFFF", 0, c.transparency, c.render, c.first, c.last, c.selection));
        ASSERT_EQ(r.status, 0) << c.name << r.out << r.err;
        std::string content = qbkit::PageContents(pdf)[0];
        // An empty contentHas marks the row whose range selects no page, so no tagged content may
        // appear.
        if (*c.contentHas == '\0') {
            EXPECT_FALSE(Has(content, "tagT")) << c.name;
            continue;
        }
        EXPECT_TRUE(Has(content, "/tagT BMC")) << c.name << content;
        EXPECT_TRUE(Has(content, c.contentHas)) << c.name << content;
        // Code 4 writes 3 Tr, the PDF's invisible render mode, so that row must leave no dark
        // pixels, while codes 3 and 2 must leave some.
        if (c.ink >= 0) {
            EXPECT_EQ(InkIn(Render(pdf, 1), 0, 0, 1, 1).any(), c.ink == 1) << c.name;
        }
        // Also an opaque stamp carries its opacity state.
        std::vector<double> opacities = FillOpacities(pdf, 0);
        // Exactly one /ExtGState entry is expected, whether or not the stamp is transparent.
        ASSERT_EQ(opacities.size(), 1u) << c.name;
        EXPECT_NEAR(opacities[0], c.opacity, 0.001) << c.name;
    }
}

TEST_F(TextStampE2E, SelectionThreeAndBlankPages) {
    std::string pdf = host_.file("blank.pdf");
    // The first page carries the white-page marker; the second page is empty and has no marker.
    MakePages(pdf, {{0, "/Korv_BP_WHITEPAGE BMC EMC\n"}, {0, ""}});
    std::string before = qbkit::ReadFile(pdf);
    auto r = Call(StampText(pdf, "FFFF", 0, 0, 0, 0, -1, 3));
    // Selection 3 is refused with status 1, and the file must stay byte for byte as it was.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(qbkit::ReadFile(pdf), before);

    ASSERT_EQ(Call(StampText(pdf, "FFFF", 0, 0, 0, 0, -1, 0)).status, 0);
    auto pages = qbkit::PageContents(pdf);
    // With the blank field "0" the marked page is skipped; the call below passes "1" and stamps it
    // too.
    EXPECT_FALSE(Has(pages[0], "tagT")) << pages[0];
    EXPECT_TRUE(Has(pages[1], "tagT"));
    ASSERT_EQ(Call(StampText(pdf, "FFFF", 0, 0, 0, 0, -1, 0, "1")).status, 0);
    EXPECT_TRUE(Has(qbkit::PageContents(pdf)[0], "tagT"));
}

// Where a number in each place lands on the page as the reader sees it.
struct Band {
    // Fractions of the rendered page; x0 and y0 are inclusive and x1 and y1 exclusive, as InkIn
    // takes them.
    double x0, y0, x1, y1;
};

// Top places use the upper 12% of the page and bottom places the lower 12%; the centre bands span
// 0.25 to 0.75, so they overlap both side bands.
const struct {
    const char* position;
    Band band;
} kPlaces[] = {
    {"top-left", {0, 0, 0.5, 0.12}},          {"top-centre", {0.25, 0, 0.75, 0.12}},
    {"top-right", {0.5, 0, 1, 0.12}},         {"bottom-left", {0, 0.88, 0.5, 1}},
    {"bottom-centre", {0.25, 0.88, 0.75, 1}}, {"bottom-right", {0.5, 0.88, 1, 1}},
};

// All the page's ink lies in the band, reads across and upright.
void ExpectInBand(const std::string& pdf, int page, const Band& band, const std::string& what) {
    Gray g = Render(pdf, page);
    Ink all = InkIn(g, 0, 0, 1, 1), in = InkIn(g, band.x0, band.y0, band.x1, band.y1);
    ASSERT_TRUE(all.any()) << what << " page " << page;
    // Equal counts mean no dark pixel lies outside the band.
    EXPECT_EQ(in.count, all.count) << what << " page " << page;
    // A number such as FFFFFF1 runs across the page, so its box must be more than twice as wide as
    // tall.
    EXPECT_GT(all.width(), 2 * all.height()) << what << " page " << page;
    EXPECT_GT(all.top4, all.bottom4) << what << " page " << page << " reads upside down";
}

TEST_F(TextStampE2E, PageNumbersSitWhereTheReaderExpectsThem) {
    for (const auto& place : kPlaces) {
        std::string pdf = Fresh("numbers.pdf", 4);
        auto r = Call({"number-pages", pdf, "--position", place.position, "--prefix", "FFFFFF",
                       "--start", "1", "--size", "12"});
        ASSERT_EQ(r.status, 0) << place.position << r.out << r.err;
        for (int page = 1; page <= 4; ++page) {
            ExpectInBand(pdf, page, place.band, place.position);
            // Prefix and number must read together: with --start 1, page 3 shows FFFFFF3.
            EXPECT_TRUE(Has(PageText(pdf, page), "FFFFFF" + std::to_string(page)))
                << place.position << page;
        }
    }
    // The simple form: centred along the bottom edge, Courier for an empty font name.
    std::string pdf = Fresh("simple.pdf", 4);
    auto r = Call({"2057", pdf, "11", "1", "4", "0", "10", "12", ""});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (int page = 1; page <= 4; ++page) {
        Gray g = Render(pdf, page);
        Ink ink = InkIn(g, 0, 0, 1, 1);
        // All of the page's ink must fall in the middle fifth across and the lowest tenth down.
        EXPECT_EQ(InkIn(g, 0.4, 0.9, 0.6, 1).count, ink.count) << page;
        EXPECT_GT(ink.width(), ink.height()) << page;
        EXPECT_TRUE(Has(PageText(pdf, page), std::to_string(10 + page))) << page;
    }
    // Page 1's fonts must hold Courier and nothing else.
    EXPECT_EQ(FontNames(pdf, 0), std::vector<std::string>{"/Courier"});
}

TEST_F(TextStampE2E, NumberingCountsSkippedPages) {
    // First page index 2, first number 1, even pages only: index 2 (page 3) is skipped and
    // index 3 (page 4) gets 2.
    std::string pdf = host_.file("count.pdf");
    MakePages(pdf, {{0, ""}, {0, ""}, {0, ""}, {90, ""}, {0, ""}});
    // The same seven fields go in twice. Fixed(10) and Fixed(12) are 655360 and 786432, and the 12
    // comes back as the scale in the matrix checked at the end.
    std::vector<std::string> odd = {"8", "0", Fixed(10), Fixed(12), "Helvetica", "N", ""};
    std::vector<std::string> args = {"2068", pdf, "1", "2", "-1"};
    args.insert(args.end(), odd.begin(), odd.end());
    args.insert(args.end(), odd.begin(), odd.end());
    args.insert(args.end(), {"0", "2"});
    auto r = Call(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    auto pages = qbkit::PageContents(pdf);
    // Indices 0 and 1 lie before the range, and indices 2 and 4 would take the odd numbers 1 and
    // 3, so none of them carries a number.
    for (int i : {0, 1, 2, 4})
        EXPECT_FALSE(Has(pages[static_cast<std::size_t>(i)], "Korv_pagenum")) << i;
    // PageText counts pages from 1, so page 4 is index 3, the page turned 90.
    EXPECT_TRUE(Has(PageText(pdf, 4), "N2"));
    // Position 8 on a page turned 90: the baseline runs upward, a, b, c, d = 0, s, -s, 0.
    EXPECT_TRUE(Has(pages[3], "0 12 -12 0 ")) << pages[3];
}

TEST_F(TextStampE2E, MissingFontsAndLongNamesAreNamed) {
    std::string pdf = Fresh("fonts.pdf", 2);
    std::string before = qbkit::ReadFile(pdf);
    auto r = Call({"number-pages", pdf, "--font", "NoSuchFontAnywhere"});
    EXPECT_EQ(r.status, 1);
    // A refused font exits with status 1 and names the font in quotes.
    EXPECT_TRUE(Has(r.err, "\"NoSuchFontAnywhere\"")) << r.err;
    r = Call({"number-pages", pdf, "--font", std::string(100, 'A')});
    EXPECT_EQ(r.status, 1);
    // A 100-character name is reported against a 99-character limit.
    EXPECT_TRUE(Has(r.err, "99 characters")) << r.err;
    r = Call({"number-pages", pdf, "--simple", "--font", "NoSuchFontAnywhere"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "\"NoSuchFontAnywhere\"")) << r.err;
    // None of the three refusals may change the file.
    EXPECT_EQ(qbkit::ReadFile(pdf), before);
    // A prefix past the number's 128 bytes is cut, never written past.
    r = Call({"number-pages", pdf, "--prefix", std::string(300, 'P')});
    ASSERT_EQ(r.status, 0) << r.err;
    // Hex gives the byte form the host writes, so 127 P's appear as 254 hex digits inside angle
    // brackets.
    EXPECT_TRUE(Has(qbkit::PageContents(pdf)[0], Hex(std::string(127, 'P'))))
        << qbkit::PageContents(pdf)[0];
}

TEST_F(TextStampE2E, RemovalRestoresThePages) {
    std::string pdf = Fresh("removal.pdf", 4);
    // Renders of the unstamped pages, kept for an exact pixel compare once every stamp is gone.
    std::vector<Gray> before;
    for (int page = 1; page <= 4; ++page)
        before.push_back(Render(pdf, page));
    ASSERT_EQ(Call({"number-pages", pdf, "--simple"}).status, 0);
    ASSERT_EQ(Call({"number-pages", pdf, "--position", "top-right"}).status, 0);
    ASSERT_EQ(Call({"stamp-text", pdf, "DRAFT", "--tag", "draft", "--angle", "30"}).status, 0);
    ASSERT_EQ(Call({"stamp-text", pdf, "KEEP", "--tag", "keep", "--behind"}).status, 0);
    // Without a tag, removal takes both kinds of page numbers and leaves the tagged stamps.
    EXPECT_EQ(Call({"remove-stamps", pdf}).status, 0); // 2069: both kinds of numbers
    // The "keep" stamp, drawn behind the page, is removed by its own tag while draft stays.
    EXPECT_EQ(Call({"remove-stamps", pdf, "keep"}).status, 0);
    auto pages = qbkit::PageContents(pdf);
    for (const std::string& content : pages) {
        EXPECT_FALSE(Has(content, "Korv_pagenum"));
        EXPECT_FALSE(Has(content, "/keep"));
        EXPECT_TRUE(Has(content, "/draft BMC"));
    }
    EXPECT_EQ(Call({"remove-stamps", pdf, "draft"}).status, 0); // 2072
    // Pixel equality with the first renders shows that removal left nothing drawn, not just that
    // the tags are gone.
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(Render(pdf, page).pixels, before[static_cast<std::size_t>(page) - 1].pixels)
            << page;
}

} // namespace
