// Parse and commit without change renders the same and keeps files valid; a stamp after
// content that leaves the state changed lands where its rectangle says.
#include "edit_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <functional>

namespace {

using namespace qbapi;
using namespace qbtest;

constexpr int kMaxPages = 3;

// Acquires and commits every page (up to kMaxPages) unchanged, then saves to out (with commit
// false only saves). Answers the number of pages committed; -1 when the file does not open or
// save.
int CommitUnchanged(const std::string& in, const std::string& out, bool commit = true) {
    const Host& host = HostTables();
    PDDoc doc = nullptr;
    if (CodeOf([&] { doc = Open(in); }) != 0)
        return -1;
    int committed = 0;
    ASInt32 pages = 0;
    CodeOf([&] { pages = host.model.docGetNumPages(doc); });
    for (ASInt32 i = 0; i < std::min(pages, kMaxPages); ++i) {
        PDPage page = nullptr;
        if (CodeOf([&] { page = host.model.docAcquirePage(doc, i); }) != 0)
            continue;
        bool acquired = false;
        ErrorCode code = CodeOf([&] {
            Edit().page.acquirePageContent(page, nullptr);
            acquired = true;
            if (commit)
                Edit().page.setPageContent(page, nullptr);
        });
        if (acquired)
            Edit().page.releasePageContent(page, nullptr);
        committed += code == 0;
        host.model.pageRelease(page);
    }
    ErrorCode saved = CodeOf([&] { Save(doc, kSaveFull, out.c_str()); });
    host.model.docClose(doc);
    return saved == 0 ? committed : -1;
}

// Answers the number of pages compared. When `plainSave` is given and a page differs, it names a
// save of a without commits, whose page is compared instead: the host may read pages where the
// renderer finds none (a page tree it repaired), and that is no matter of the commit.
int ExpectSameRendering(const std::string& a, const std::string& b, int pages, int dpi,
                        const std::function<std::string()>& plainSave = {}) {
    int compared = 0;
    for (int i = 0; i < pages; ++i) {
        std::string before = RenderPage(a, i, dpi);
        std::string after = RenderPage(b, i, dpi);
        if (before.empty())
            continue; // the renderer cannot draw the original: nothing to compare
        if (before != after && plainSave)
            before = RenderPage(plainSave(), i, dpi);
        EXPECT_TRUE(before == after) << a << " page " << i + 1 << " renders differently";
        ++compared;
    }
    return compared;
}

TEST(RoundTrip, GeneratedPagesRenderTheSame) {
    TempDir dir;
    std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
    // Pages: several streams split between statements; an inline image; nested marked content
    // around a form and an image XObject; content ending with an unbalanced q and a scale.
    static const char kInline[] =
        "q 100 0 0 100 100 500 cm BI /W 2 /H 2 /BPC 8 /CS /RGB ID \xff\x00\x00\x00\xff\x00"
        "\x00\x00\xff\xff\xff\x00 EI Q 0.5 g 10 10 50 50 re f";
    ContentPdf pdf;
    pdf.pages = {
        "0 0 1 rg\f50 50 200 100 re f\f1 0 0 RG 5 w 60 60 m 300 400 l S",
        std::string(kInline, sizeof kInline - 1),
        "/Art <</MCID 0>> BDC /Span BMC q 1 0 0 1 100 100 cm /Fm1 Do Q EMC EMC "
        "q 200 0 0 200 300 300 cm /Im1 Do Q",
        "q 2 0 0 2 0 0 cm 0 0 1 rg 0 0 100 100 re f",
    };
    pdf.withXObjects = true;
    MakeContentPdf(in, pdf);
    ASSERT_EQ(QpdfCheck(in), 0) << QpdfCheckReport(in);
    ASSERT_EQ(CommitUnchanged(in, out), 3); // kMaxPages of the four
    EXPECT_EQ(QpdfCheck(out), 0) << QpdfCheckReport(out);
    EXPECT_EQ(ExpectSameRendering(in, out, 4, 50), 4);
}

// Ghostscript's own output: scaled content, text, clips and an image, two pages.
TEST(RoundTrip, GhostscriptOutputRendersTheSame) {
    TempDir dir;
    std::string ps = dir.file("in.ps"), in = dir.file("gs.pdf"), out = dir.file("out.pdf");
    WriteFile(ps, "%!PS\n"
                  "/Helvetica findfont 24 scalefont setfont\n"
                  "72 700 moveto (Ghostscript page one) show\n"
                  "gsave 100 100 200 200 rectclip 1 0 0 setrgbcolor 50 50 300 300 rectfill "
                  "grestore\n"
                  "gsave 300 400 translate 100 100 scale 2 2 8 [2 0 0 -2 0 2] "
                  "{<ff0000 00ff00 0000ff ffffff>} false 3 colorimage grestore\n"
                  "showpage\n"
                  "0.2 setgray 2 setlinewidth 72 72 moveto 500 700 lineto stroke\n"
                  "/Times-Roman findfont 18 scalefont setfont 72 400 moveto (Page two) show\n"
                  "showpage\n");
    int status = std::system(("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -o '" + in +
                              "' '" + ps + "' >/dev/null 2>&1")
                                 .c_str());
    if (status != 0)
        GTEST_SKIP() << "ghostscript is not available";
    ASSERT_EQ(CommitUnchanged(in, out), 2);
    EXPECT_EQ(QpdfCheck(out), 0) << QpdfCheckReport(out);
    EXPECT_EQ(ExpectSameRendering(in, out, 2, 50), 2);
}

TEST(RoundTrip, MaskAfterUnbalancedScaledContentLandsOnItsRectangle) {
    TempDir dir;
    std::string file = dir.file("m.pdf");
    // A blue square 0..100 drawn at twice the size: it covers 0..200 on the page.
    MakeContentPdf(file, {{"q 2 0 0 2 0 0 cm 0 0 1 rg 0 0 100 100 re f"}});
    {
        PDDoc doc = Open(file);
        PDPage page = HostTables().model.docAcquirePage(doc, 0);
        PDEContent content = Edit().page.acquirePageContent(page, nullptr);
        PDEContainer mask = MakeMask("korvqnmasktag1_cb", 100, 150, 200, 50);
        Edit().write.contentAddElem(content, kPDEAfterLast, mask);
        Edit().write.release(mask);
        Edit().page.setPageContent(page, nullptr);
        Edit().page.releasePageContent(page, nullptr);
        HostTables().model.pageRelease(page);
        Save(doc, kSaveFull);
        HostTables().model.docClose(doc);
    }
    EXPECT_EQ(QpdfCheck(file), 0);
    std::string ppm = RenderPage(file, 0, 72); // one pixel per point, y from the top (792)
    ASSERT_FALSE(ppm.empty());
    struct {
        int x, y; // page coordinates
        bool white;
    } probes[] = {
        {150, 175, true},  // inside the mask, over the blue
        {110, 155, true},  // near the mask's lower left corner
        {290, 195, true},  // mask outside the square, on white paper anyway
        {150, 120, false}, // below the mask: blue
        {50, 175, false},  // left of the mask: blue
        {150, 205, true},  // above the square
    };
    for (const auto& p : probes) {
        Rgb c = PixelAt(ppm, p.x, 792 - p.y);
        if (p.white)
            EXPECT_TRUE(c.r > 240 && c.g > 240 && c.b > 240) << p.x << "," << p.y;
        else
            EXPECT_TRUE(c.r < 20 && c.g < 20 && c.b > 200) << p.x << "," << p.y;
    }
}

// Files of qpdf's test suite that open: unchanged commits keep a clean file clean and
// render the same.
TEST(RoundTrip, RealFilesRenderTheSame) {
    const char* root = std::getenv("QB_TESTDATA");
    if (root == nullptr)
        GTEST_SKIP() << "QB_TESTDATA not set";
    std::string folder = std::string(root) + "/qpdf-pdfs";
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr)
        GTEST_SKIP() << "no " << folder;
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(d)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && name.substr(name.size() - 4) == ".pdf")
            names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    TempDir dir;
    int tried = 0, compared = 0;
    // Every third file keeps the run short; the sample still holds inline images, forms,
    // damaged and odd content streams.
    for (size_t k = 0; k < names.size(); k += 3) {
        const std::string& name = names[k];
        std::string in = folder + "/" + name, out = dir.file("out.pdf");
        int committed = CommitUnchanged(in, out);
        if (committed <= 0)
            continue;
        ++tried;
        // Files that a plain save already spoils (qpdf cannot rewrite some broken encryption)
        // say nothing about the content.
        if (QpdfCheck(in) == 0 && QpdfCheck(out) != 0) {
            std::string plain = dir.file("plain.pdf");
            if (CommitUnchanged(in, plain, false) >= 0 && QpdfCheck(plain) == 0)
                ADD_FAILURE() << name << "\n" << QpdfCheckReport(out);
        }
        std::string saved;
        auto plainSave = [&] {
            if (saved.empty() && CommitUnchanged(in, dir.file("saved.pdf"), false) >= 0)
                saved = dir.file("saved.pdf");
            return saved;
        };
        compared += ExpectSameRendering(in, out, committed, 20, plainSave);
    }
    EXPECT_GT(tried, 100);
    EXPECT_GT(compared, 100);
}

} // namespace
