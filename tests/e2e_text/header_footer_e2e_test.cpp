// Headers and footers (2075, 2076) through qbhost and qbcall: formatted page numbers, the
// selection codes of both commands, placement on turned pages, Japanese text, and removal.
#include "host_session.h"
#include "stamp_checks.h"

#include <gtest/gtest.h>

namespace {

using qbe2e::HostSession;
using namespace stampcheck;

// Substring test, used both on raw page content streams and on text extracted from a page.
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Converts whole points to the 16.16 fixed-point decimal string the command fields expect; for
// example, Fixed(12) is 12 * 65536 = "786432".
std::string Fixed(long value) {
    return std::to_string(value * 65536);
}

// 2075's 25 fields: texts in order header left, centre, right, footer left, centre, right.
struct Request {
    // With these defaults every page is stamped: FormattedTexts expects text on pages[0] and
    // pages[9] without touching the range. A first of "1" skips index 0, so indices are
    // zero-based.
    std::string first = "0", last = "-1", selection = "0", offset = "1";
    std::string headerFont = "Helvetica", footerFont = "Helvetica";
    std::string headerSize = Fixed(12), footerSize = Fixed(12);
    std::string texts[6];
    std::string format = "0", blank = "0";

    // Builds the argument list: command and file, four range fields, nine fields per band, then
    // format and blank. That is 6 + 18 + 2 = 26 entries, or the 25 fields after "2075".
    std::vector<std::string> Fields(const std::string& pdf) const {
        std::vector<std::string> f = {"2075", pdf, first, last, selection, offset};
        const std::string* font[] = {&headerFont, &footerFont};
        const std::string* size[] = {&headerSize, &footerSize};
        for (int band = 0; band < 2; ++band) {
            // Band 0 reads texts[0..2] (header left, centre, right) and band 1 reads texts[3..5]
            // (footer), matching the order in the comment on Request.
            const std::string* t = &texts[band * 3];
            f.insert(f.end(), {*font[band], *size[band], t[0], Fixed(10), t[1], "0", t[2],
                               Fixed(10), Fixed(10)});
        }
        f.insert(f.end(), {format, blank});
        return f;
    }
};

// 2076 with all six flags.
std::vector<std::string> Removal(const std::string& pdf, const std::string& first,
                                 const std::string& last, const std::string& selection) {
    // The six flags come before the range here, the reverse of 2075, where the range follows the
    // file name.
    return {"2076", pdf, "1", "1", "1", "1", "1", "1", first, last, selection};
}

// Every test in this fixture shares one English-locale host. Fresh overwrites doc.pdf with newly
// made turned pages, so each loop case starts from an unstamped file.
class HeaderFooterE2E : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host_.problem(), ""); }
    std::string Fresh(int pages) {
        std::string pdf = host_.file("doc.pdf");
        MakeTurnedPdf(pdf, pages);
        return pdf;
    }
    qbkit::ProcessResult Call(const std::vector<std::string>& args) { return host_.Call(args); }
    HostSession host_{{"LC_ALL=en_US.utf8"}};
};

// Bit 0x40 turns on substitution in the footer centre (texts[4]); with format 0 the text is drawn
// literally. The second %d is the page count ("10 of 10"), %x on page 10 gives "a", and
// conversions other than these (%s, %n, %f, %*) are drawn unchanged.
TEST_F(HeaderFooterE2E, FormattedTexts) {
    struct Case {
        const char* text;
        int format; // bit 6: the footer centre text
        const char *page1, *page10;
    } cases[] = {
        {"-%d-", 0x40, "-1-", "-10-"},
        {"-%d-", 0, "-%d-", "-%d-"},
        {"%d of %d", 0x40, "1 of 1", "10 of 10"},
        {"%03d|%-3d|%x|%%", 0x40, "001|1  |1|%", "010|10 |a|%"},
        {"%s %n %5.1f %*d", 0x40, "%s %n %5.1f %*d", "%s %n %5.1f %*d"},
    };
    for (const Case& c : cases) {
        std::string pdf = Fresh(10);
        Request q;
        q.texts[4] = c.text;
        q.format = std::to_string(c.format);
        auto r = Call(q.Fields(pdf));
        ASSERT_EQ(r.status, 0) << c.text << r.out << r.err;
        auto pages = qbkit::PageContents(pdf);
        EXPECT_TRUE(Has(pages[0], Hex(c.page1))) << c.text << pages[0];
        EXPECT_TRUE(Has(pages[9], Hex(c.page10))) << c.text << pages[9];
    }
    // Only the whole points of a size count: 10.5 points draw at 10.
    std::string pdf = Fresh(1);
    Request q;
    q.texts[0] = "x";
    // 10 * 65536 + 32768 = 688128, which is 10.5 in 16.16. The text matrix "10 0 0 10" shows the
    // half point is dropped.
    q.headerSize = std::to_string(10 * 65536 + 32768);
    ASSERT_EQ(Call(q.Fields(pdf)).status, 0);
    EXPECT_TRUE(Has(qbkit::PageContents(pdf)[0], "10 0 0 10 ")) << qbkit::PageContents(pdf)[0];
}

// Each row expects the same stamped pattern for both commands. Selection 1 stamps indices 0, 2, 4,
// yet removal with 1 leaves those same pages stamped, so it strips indices 1, 3, 5. Code 3 stamps
// nothing but removes from every page.
TEST_F(HeaderFooterE2E, SelectionCodesOfStampingAndRemoval) {
    struct Case {
        const char* command;
        const char* selection;
        std::vector<bool> stamped; // per page after the command
    } cases[] = {
        {"2075", "1", {true, false, true, false, true, false}},
        {"2075", "2", {false, true, false, true, false, true}},
        {"2075", "3", {false, false, false, false, false, false}},
        {"2076", "1", {true, false, true, false, true, false}},
        {"2076", "2", {false, true, false, true, false, true}},
        {"2076", "3", {false, false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        std::string pdf = Fresh(6);
        Request q;
        q.texts[0] = "HL";
        q.texts[5] = "FR";
        bool removal = std::string(c.command) == "2076";
        // Removal cases first stamp every page with selection 0, so only the removal's selection
        // decides what stays.
        q.selection = removal ? "0" : c.selection;
        ASSERT_EQ(Call(q.Fields(pdf)).status, 0);
        if (removal) {
            ASSERT_EQ(Call(Removal(pdf, "0", "-1", c.selection)).status, 0);
        }
        auto pages = qbkit::PageContents(pdf);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // These marked-content tags wrap the header-left and footer-right texts, and the
            // checks look for them.
            EXPECT_EQ(Has(pages[i], "/Korv_Hd_Left BMC"), c.stamped[i])
                << c.command << " selection " << c.selection << " index " << i;
            EXPECT_EQ(Has(pages[i], "/Korv_Ft_Right BMC"), c.stamped[i]);
        }
    }
}

TEST_F(HeaderFooterE2E, RangesFontsAndRepeats) {
    std::string pdf = Fresh(5);
    Request q;
    q.texts[4] = "F";
    q.first = "1";
    q.last = "1000";
    // With 5 pages, 2075 lowers last = 1000 to index 4. Because first = 1, pages[0] stays
    // unstamped and pages[4] is stamped.
    ASSERT_EQ(Call(q.Fields(pdf)).status, 0); // lowered to the last page
    auto pages = qbkit::PageContents(pdf);
    EXPECT_FALSE(Has(pages[0], "Korv_Ft_Center"));
    EXPECT_TRUE(Has(pages[4], "Korv_Ft_Center"));

    std::string before = qbkit::ReadFile(pdf);
    auto r = Call({"remove-header-footer", pdf, "--pages", "1-1000"});
    EXPECT_EQ(r.status, 1) << r.out; // 2076 does not lower it: fails at index 5
    EXPECT_TRUE(Has(r.err, "out of range")) << r.err;
    EXPECT_EQ(qbkit::ReadFile(pdf), before);

    // Only the footer has text, yet the header's font must exist too.
    q.headerFont = "NoSuchFontAnywhere";
    r = Call(q.Fields(pdf));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "\"NoSuchFontAnywhere\"")) << r.err;
    EXPECT_EQ(qbkit::ReadFile(pdf), before);

    // A second run adds a second set.
    q.headerFont = "Helvetica";
    ASSERT_EQ(Call(q.Fields(pdf)).status, 0);
    // Stamping does not replace an earlier set, so index 4 now carries two footer-centre blocks.
    EXPECT_EQ(qbkit::Count(qbkit::PageContents(pdf)[4], "/Korv_Ft_Center BMC"), 2u);

    // An inserted blank page keeps its emptiness unless asked.
    MakePages(pdf, {{0, "/Korv_BP_WHITEPAGE BMC EMC\n"}});
    q.first = "0";
    ASSERT_EQ(Call(q.Fields(pdf)).status, 0);
    EXPECT_FALSE(Has(qbkit::PageContents(pdf)[0], "Korv_Ft_Center"));
    q.blank = "1";
    ASSERT_EQ(Call(q.Fields(pdf)).status, 0);
    EXPECT_TRUE(Has(qbkit::PageContents(pdf)[0], "Korv_Ft_Center"));
}

TEST_F(HeaderFooterE2E, EveryTextSitsAtItsEdgeOnTurnedPages) {
    // Boxes are fractions of the rendered page, with y measured from the top: headers must fall
    // within the top 12% and footers within the bottom 12%.
    const struct {
        const char* option;
        double x0, y0, x1, y1;
    } places[] = {
        {"--header-left", 0, 0, 0.5, 0.12},       {"--header-centre", 0.25, 0, 0.75, 0.12},
        {"--header-right", 0.5, 0, 1, 0.12},      {"--footer-left", 0, 0.88, 0.5, 1},
        {"--footer-centre", 0.25, 0.88, 0.75, 1}, {"--footer-right", 0.5, 0.88, 1, 1},
    };
    for (const auto& p : places) {
        std::string pdf = Fresh(4);
        auto r = Call({"header-footer", pdf, p.option, "FFFFFFFF", "--font", "Arial"});
        ASSERT_EQ(r.status, 0) << p.option << r.err;
        for (int page = 1; page <= 4; ++page) {
            Gray g = Render(pdf, page);
            Ink all = InkIn(g, 0, 0, 1, 1);
            ASSERT_TRUE(all.any()) << p.option << page;
            // All ink must lie inside the expected box, and the ink must be wider than three times
            // its height, so the text runs along the turned page's edge.
            EXPECT_EQ(InkIn(g, p.x0, p.y0, p.x1, p.y1).count, all.count) << p.option << page;
            EXPECT_GT(all.width(), 3 * all.height()) << p.option << page;
            EXPECT_GT(all.top4, all.bottom4) << p.option << " page " << page << " upside down";
            EXPECT_TRUE(Has(PageText(pdf, page), "FFFFFFFF")) << p.option << page;
        }
    }
}

TEST_F(HeaderFooterE2E, RemovalRestoresThePages) {
    std::string pdf = Fresh(4);
    std::vector<std::string> before;
    for (int page = 1; page <= 4; ++page)
        before.push_back(Render(pdf, page).pixels);
    auto r = Call({"header-footer", pdf, "--header-left", "A", "--header-centre", "B",
                   "--header-right", "C", "--footer-left", "D", "--footer-centre", "%d",
                   "--footer-right", "F", "--format"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Removing only --footer-centre strips that one block; the next check shows footer right
    // survives.
    ASSERT_EQ(Call({"remove-header-footer", pdf, "--footer-centre"}).status, 0);
    EXPECT_FALSE(Has(qbkit::PageContents(pdf)[0], "Korv_Ft_Center"));
    EXPECT_TRUE(Has(qbkit::PageContents(pdf)[0], "Korv_Ft_Right"));
    ASSERT_EQ(Call({"remove-header-footer", pdf}).status, 0);
    // After a full removal, each page must render pixel for pixel as it did before any stamping.
    for (int page = 1; page <= 4; ++page)
        EXPECT_EQ(Render(pdf, page).pixels, before[static_cast<std::size_t>(page) - 1]) << page;
}

TEST(HeaderFooterJapaneseE2E, JapaneseHeaderUnderAShiftJisHost) {
    HostSession host({"LC_ALL=ja_JP.sjis"});
    ASSERT_EQ(host.problem(), "");
    std::string pdf = host.file("ja.pdf");
    MakeTurnedPdf(pdf, 2);
    // The text is passed as UTF-8 even though the host runs in Shift JIS.
    const std::string kText = "\xE4\xBC\x9A\xE8\xAD\xB0\xE9\x8C\xB2"; // 会議録, in UTF-8
    auto r = host.Call({"header-footer", pdf, "--header-left", kText, "--font", "MSGothic"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The default stamp font of the Japanese table resolves too.
    r = host.Call({"stamp-text", pdf, kText});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (int page = 1; page <= 2; ++page) {
        // Two occurrences per page: one from the header and one from stamp-text.
        EXPECT_EQ(qbkit::Count(PageText(pdf, page), kText), 2u) << PageText(pdf, page);
        Gray g = Render(pdf, page);
        EXPECT_TRUE(InkIn(g, 0, 0, 0.5, 0.12).any()) << page;
    }
    std::vector<std::string> fonts = FontNames(pdf, 0);
    ASSERT_FALSE(fonts.empty());
    // Every font used on index 0 has IPA in its name, even though MSGothic was requested.
    for (const std::string& font : fonts)
        EXPECT_TRUE(Has(font, "IPA")) << font;
}

} // namespace
