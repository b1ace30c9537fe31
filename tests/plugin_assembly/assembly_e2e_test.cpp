// qbcall insert, merge and assemble (2061, 2062, 2101) and their numbered forms through a real
// qbhost with the built plug-in; results read back with pdftotext, pdfinfo, qpdf and mutool.
#include "assembly_fixtures.h"
#include "host_session.h"

#include <gtest/gtest.h>

namespace {

using qbassembly::Source;
using qbe2e::HostSession;
using qbkit::ProcessResult;
using Labels = std::vector<std::string>;

// Each test gets a running host; SetUp stops the test at once when the host reported a problem
// starting.
class AssemblyE2e : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.problem(), ""); }
    // Builds the source in the host's folder and returns its absolute path, as the commands need.
    std::string Make(const std::string& name, const Source& source) {
        std::string path = host.file(name);
        qbassembly::MakeSource(path, source);
        return path;
    }
    HostSession host;
};

// Exit status and both outputs, attached to failure messages.
std::string Describe(const ProcessResult& r) {
    return "exit " + std::to_string(r.status) + "\n" + r.out + r.err;
}

TEST_F(AssemblyE2e, InsertBringsBookmarksAndThreadsOfTheInsertedPages) {
    std::string dest = Make("dest.pdf", {"A", 3});
    // Built with both trailing flags set, which this test expects to carry bookmarks and article
    // threads.
    std::string src = Make("src.pdf", {"B", 4, "1.4", {}, true, true});
    std::string srcBefore = qbkit::ReadFile(src);

    // Takes src pages 2 and 3 and puts them after dest page 1: A-1, B-2, B-3, A-2, A-3.
    ProcessResult r = host.Call(
        {"insert", dest, "1", src, "--from", "2", "--count", "2", "--bookmarks", "--threads"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(qbassembly::Labels(dest), (Labels{"A-1", "B-2", "B-3", "A-2", "A-3"}));
    EXPECT_TRUE(qbassembly::QpdfChecks(dest));
    EXPECT_EQ(qbkit::ReadFile(src), srcBefore);
    // The bookmarks of the inserted pages open them where they now stand.
    std::map<std::string, int> marks;
    // Keyed by title, so a repeated title keeps its last page; the pages are counted from 0, so
    // B-2, now second, is 1.
    for (const auto& mark : qbassembly::Bookmarks(dest))
        marks[mark.first] = mark.second;
    EXPECT_EQ(marks["B-2"], 1);
    EXPECT_EQ(marks["B-3"], 2);
    std::vector<int> beads = qbassembly::ThreadBeadPages(dest);
    EXPECT_NE(std::find(beads.begin(), beads.end(), 1), beads.end());
    EXPECT_NE(std::find(beads.begin(), beads.end(), 2), beads.end());
}

TEST_F(AssemblyE2e, InsertWithoutFlagsBringsNoBookmarks) {
    std::string dest = Make("dest.pdf", {"A", 1});
    std::string src = Make("src.pdf", {"B", 2, "1.4", {}, true, true});
    // Same kind of source, but without --bookmarks or --threads nothing of them is copied.
    ProcessResult r = host.Call({"insert", dest, "end", src});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(qbassembly::Labels(dest), (Labels{"A-1", "B-1", "B-2"}));
    EXPECT_TRUE(qbassembly::Bookmarks(dest).empty());
    EXPECT_TRUE(qbassembly::ThreadBeadPages(dest).empty());
}

TEST_F(AssemblyE2e, InsertCreatesAMissingDestination) {
    std::string src = Make("src.pdf", {"B", 3});
    std::string dest = host.file("new.pdf");
    // dest does not exist and is made; --from 2 without --count takes the rest of src, pages 2 and
    // 3.
    ProcessResult r = host.Call({"insert", dest, "0", src, "--from", "2"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(qbassembly::Labels(dest), (Labels{"B-2", "B-3"}));
    EXPECT_TRUE(qbassembly::QpdfChecks(dest));
}

// A destination that exists but does not open is never replaced by a new document.
TEST_F(AssemblyE2e, DestinationThatDoesNotOpenStaysAsItWas) {
    // locked.pdf is encrypted with a user password and damaged.pdf is plain text; both exist but
    // cannot be opened as given.
    std::string src = Make("src.pdf", {"B", 2});
    std::string plain = Make("plain.pdf", {"A", 2});
    std::string locked = host.file("locked.pdf");
    ASSERT_TRUE(qbkit::EncryptPdf(plain, locked, "user", "owner"));
    std::string damaged = host.file("damaged.pdf");
    qbkit::WriteFile(damaged, "this is no PDF at all\n");
    struct Case {
        std::string dest;
        std::string text; // in the failure message
    } cases[] = {{locked, "password"}, {damaged, ""}};
    for (const Case& c : cases) {
        std::string before = qbkit::ReadFile(c.dest);
        for (const std::vector<std::string>& call :
             {std::vector<std::string>{"insert", c.dest, "1", src},
              std::vector<std::string>{"merge", c.dest, src + ":1"}}) {
            ProcessResult r = host.Call(call);
            EXPECT_EQ(r.status, 1) << call[0] << " " << c.dest << Describe(r);
            EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << Describe(r);
            EXPECT_EQ(qbkit::ReadFile(c.dest), before) << call[0] << " " << c.dest;
        }
    }
}

TEST_F(AssemblyE2e, MergeTakesPagesBlankPagesAndRotations) {
    std::string a = Make("a.pdf", {"A", 3});
    std::string b = Make("b.pdf", {"B", 2});
    std::string dest = host.file("merged.pdf");
    // Items are path:page with an optional turn, or blank:WIDTHxHEIGHT with an optional rotation.
    ProcessResult r = host.Call({"merge", dest, a + ":2:+90", "blank:0x0", b + ":1",
                                 "blank:150x0:180", b + ":2:270", "blank:100x120:0"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_TRUE(qbassembly::QpdfChecks(dest));
    EXPECT_EQ(qbassembly::PdfInfo(dest, "PDF version"), "1.4");
    // Blank pages carry no label, so they show as "".
    EXPECT_EQ(qbassembly::Labels(dest), (Labels{"A-2", "", "B-1", "", "B-2", ""}));
    struct Expect {
        int rotate;
        double width, height;
        bool blank;
        std::string corner; // where the dark square shows, "" for a blank page
    } expected[] = {
        {90, 200, 300, false, "TR"},
        // Height 0 after a file item: the size of the page before.
        {0, 200, 300, true, ""},
        {0, 200, 300, false, "TL"},
        {180, 200, 300, true, ""},
        {270, 200, 300, false, "BL"},
        {0, 100, 120, true, ""},
    };
    std::vector<qbassembly::PageFacts> pages = qbassembly::Pages(dest);
    ASSERT_EQ(pages.size(), std::size(expected));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].rotate, expected[i].rotate) << "page " << i + 1;
        EXPECT_EQ(pages[i].width, expected[i].width) << "page " << i + 1;
        EXPECT_EQ(pages[i].height, expected[i].height) << "page " << i + 1;
        EXPECT_EQ(pages[i].blankMarker, expected[i].blank) << "page " << i + 1;
        // Unturned, the dark square shows top left; turned 90 it shows top right and at 270 bottom
        // left.
        EXPECT_EQ(qbassembly::DarkCorner(dest, int(i) + 1), expected[i].corner) << "page " << i + 1;
    }
}

TEST_F(AssemblyE2e, MergeBlankOfHeightZeroFirstHasHeightZero) {
    std::string a = Make("a.pdf", {"A", 1});
    std::string dest = host.file("merged.pdf");
    // Numbered form of merge with two items: a blank item whose width starts at character 2 and
    // height at character 12, then a.pdf.
    ProcessResult r = host.Call({"2062", dest, "2", "0", "* 300       0", a, "0", "0", "0", "0"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    std::vector<qbassembly::PageFacts> pages = qbassembly::Pages(dest);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 300);
    // With no page before it, a first blank of height 0 keeps height 0, unlike blank:150x0 in the
    // merge test.
    EXPECT_EQ(pages[0].height, 0);
    EXPECT_TRUE(pages[0].blankMarker);
}

// The six-character fields 0, 2, D, I, E; positions (2, 0, 1) for three pages.
TEST_F(AssemblyE2e, AssembleRunsScriptsAndOrdersPages) {
    std::string a = Make("a.pdf", {"A", 4, "1.3"});
    std::string b = Make("b.pdf", {"B", 1, "1.5"});
    std::string before = qbkit::ReadFile(a);
    std::string out = host.file("out.pdf");
    // a's script deletes two pages from index 0, leaving A-3 A-4, and inserts them; b's inserts
    // B-1; positions 2, 0, 1 send A-3 to index 2, A-4 to 0 and B-1 to 1.
    ProcessResult r = host.Call({"2101", out, "2", "3", "0", a, b, "0     2     D     I     E     ",
                                 "I     E     ", "2", "0", "1", "0", "1", "0", "0"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(qbkit::ReadFile(a), before); // the deletion was made in memory only
    // Worked out: A-3 A-4 B-1 placed by positions (2, 0, 1) gives A-4, B-1, A-3.
    EXPECT_EQ(qbassembly::Labels(out), (Labels{"A-4", "B-1", "A-3"}));
    // The result's middle page is turned 90, which moves its dark square to the top right.
    EXPECT_EQ(qbassembly::Pages(out)[1].rotate, 90);
    EXPECT_EQ(qbassembly::DarkCorner(out, 2), "TR");
    EXPECT_TRUE(qbassembly::QpdfChecks(out));
}

TEST_F(AssemblyE2e, AssembleVersionAndInformation) {
    qbkit::InfoEntries info = {
        {"Title", "T"}, {"Author", "Au"}, {"Subject", "S"}, {"Keywords", "alpha beta"}};
    struct Case {
        std::vector<std::string> versions;
        std::string written;
        std::string keywords;
    } cases[] = {
        {{"1.3", "1.5"}, "1.4", ""},
        {{"1.2", "1.3"}, "1.3", ""},
        {{"1.6"}, "1.4", "alpha beta"},
    };
    // Each case reuses out.pdf and the s0/s1 names; Make writes them again each time.
    for (const Case& c : cases) {
        std::vector<std::string> args = {"assemble", host.file("out.pdf")};
        for (std::size_t i = 0; i < c.versions.size(); ++i)
            args.insert(args.end(),
                        {"--source", Make("s" + std::to_string(i) + ".pdf",
                                          {"S" + std::to_string(i), 2, c.versions[i], info})});
        ProcessResult r = host.Call(args);
        ASSERT_EQ(r.status, 0) << Describe(r);
        std::string out = host.file("out.pdf");
        EXPECT_EQ(qbassembly::PdfInfo(out, "PDF version"), c.written);
        // Keywords survive only with a single source; Title, Author and Subject are dropped in
        // every case.
        EXPECT_EQ(qbassembly::PdfInfo(out, "Keywords"), c.keywords);
        for (const char* dropped : {"Title", "Author", "Subject"})
            EXPECT_EQ(qbassembly::PdfInfo(out, dropped), "") << dropped;
        EXPECT_EQ(qbassembly::PdfInfo(out, "Creator"), "Quillboard(qbsupport-1.2.0.4)");
        EXPECT_EQ(qbassembly::PdfInfo(out, "Producer"), "qbsupport.api - 1.2.0.4");
        EXPECT_TRUE(qbassembly::QpdfChecks(out));
    }
}

TEST_F(AssemblyE2e, AssembleFriendlyFormBuildsScriptsOrderAndRotations) {
    std::string a = Make("a.pdf", {"A", 5});
    std::string b = Make("b.pdf", {"B", 2});
    std::string out = host.file("out.pdf");
    // A: 1 2 3 4 5 less 1-2 and 5 -> A-3 A-4; then B-1 B-2; then one blank page.
    ProcessResult r =
        host.Call({"assemble", out, "--source", a + ":delete=1-2,5", "--source", b, "--blank",
                   "100x100", "--order", "5,4,3,2,1", "--rotate", "1:90,2:+180"});
    ASSERT_EQ(r.status, 0) << Describe(r);
    EXPECT_EQ(qbassembly::Labels(out), (Labels{"", "B-2", "B-1", "A-4", "A-3"}));
    std::vector<qbassembly::PageFacts> pages = qbassembly::Pages(out);
    ASSERT_EQ(pages.size(), 5u);
    EXPECT_TRUE(pages[0].blankMarker);
    EXPECT_EQ(pages[0].rotate, 90);
    EXPECT_EQ(pages[1].rotate, 180);
    // The half turn moves B-2's dark square from top left to bottom right; unturned B-1 keeps top
    // left.
    EXPECT_EQ(qbassembly::DarkCorner(out, 2), "BR");
    EXPECT_EQ(qbassembly::DarkCorner(out, 3), "TL");
}

// Counts that do not match the fields, or a script without its end, fail with a text and
// leave the destination as it was.
TEST_F(AssemblyE2e, CountsAreCheckedAgainstTheFields) {
    // Each case is refused with status 1 and a text, and dest.pdf must keep its bytes.
    std::string a = Make("a.pdf", {"A", 2});
    std::string dest = Make("dest.pdf", {"D", 1});
    std::string before = qbkit::ReadFile(dest);
    struct Case {
        const char* what;
        std::vector<std::string> call;
        std::string text;
    } cases[] = {
        {"2062 N too large", {"2062", dest, "3", "0", a, "0", "0"}, "counts"},
        {"2062 N too small", {"2062", dest, "1", "0", a, a, "0", "0", "0", "0"}, "counts"},
        {"2062 N negative", {"2062", dest, "-1", "0"}, "counts"},
        {"2101 N1 too large", {"2101", dest, "5", "0", "0", a, "I     E", "0"}, "counts"},
        {"2101 N2 not the pages",
         {"2101", dest, "1", "3", "0", a, "I     E", "0", "1", "2", "0", "0", "0", "0"},
         "number of pages"},
        {"2101 script without end",
         {"2101", dest, "1", "2", "0", a, "I     ", "0", "1", "0", "0", "0"},
         "page script"},
        {"2101 range outside",
         {"2101", dest, "1", "2", "0", a, "D     I     E", "0", "1", "0", "0", "0"},
         "range"},
    };
    for (const Case& c : cases) {
        ProcessResult r = host.Call(c.call);
        EXPECT_EQ(r.status, 1) << c.what << Describe(r);
        EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << c.what << Describe(r);
        EXPECT_EQ(qbkit::ReadFile(dest), before) << c.what;
    }
}

// The friendly form refuses with status 3 before it runs; the numbered form only needs to fail,
// and a.pdf must not change.
TEST_F(AssemblyE2e, AssembleRefusesToWriteOverASource) {
    std::string a = Make("a.pdf", {"A", 2});
    std::string before = qbkit::ReadFile(a);
    ProcessResult r = host.Call({"assemble", a, "--source", a});
    EXPECT_EQ(r.status, 3) << Describe(r);
    r = host.Call({"2101", a, "1", "2", "0", a, "I     E", "0", "1", "0", "0", "0"});
    EXPECT_NE(r.status, 0) << Describe(r);
    EXPECT_EQ(qbkit::ReadFile(a), before);
}

// Each friendly verb prints help with an example call and exits 0.
TEST_F(AssemblyE2e, FriendlyFormsExplainThemselves) {
    for (const char* verb : {"insert", "merge", "assemble"}) {
        ProcessResult r = host.Call({verb, "--help"});
        EXPECT_EQ(r.status, 0) << verb;
        EXPECT_NE(r.out.find("example: qbcall "), std::string::npos) << verb << r.out;
    }
    // Malformed arguments exit 3: page 0 of an item, position -1, and an order naming page 2 when
    // there is only one page.
    EXPECT_EQ(host.Call({"merge", host.file("x.pdf"), "a.pdf:0"}).status, 3);
    EXPECT_EQ(host.Call({"insert", host.file("x.pdf"), "-1", "a.pdf"}).status, 3);
    EXPECT_EQ(
        host.Call({"assemble", host.file("x.pdf"), "--blank", "10x10", "--order", "2"}).status, 3);
}

} // namespace
