// The invisible text layer of imported scans, through the real qbhost and qbcall: pages drawn
// from known words with ImageMagick, checked with poppler's and MuPDF's tools only.
#include "background_call.h"
#include "host_session.h"
#include "pdf_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace importtest;
using qbe2e::HostSession;

namespace {

// Fixed font paths; ToolsPresent skips the tests when either file is absent.
constexpr const char* kLatinFont =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr const char* kJapaneseFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
// Pages are drawn at 300 dpi, so one pixel is 0.24 pt: the first word column at x = 200 lies at 48
// pt.
constexpr double kPointsPerPixel = 72.0 / 300.0;
// Points. The engine's word boxes are the layer's; now and then one reaches a little below the
// ink (to where the line's descenders go).
constexpr double kTolerance = 4.0;

bool ToolsPresent() {
    // Each tool is looked up with the shell's command -v; a nonzero status means it is not on the
    // path.
    for (const char* tool : {"convert", "tiffcp", "pdftotext", "pdffonts", "mutool", "pdfimages"})
        if (qbkit::RunProcess({"sh", "-c", std::string("command -v ") + tool}).status != 0)
            return false;
    return std::filesystem::exists(kLatinFont) && std::filesystem::exists(kJapaneseFont);
}

struct Box {
    double left = 0, top = 0, right = 0, bottom = 0; // points, from the page's top left
};

// A word drawn at a baseline origin in pixels, and where its ink is.
struct DrawnWord {
    std::string text;
    int x = 0, y = 0;
    Box ink;
};

// The ink's box inside a crop of the page, in points of the page.
bool InkBox(const std::string& tif, int x, int y, int w, int h, Box* box) {
    // ImageMagick's %@ prints the trim box of the crop as WxH+X+Y, and +repage makes those offsets
    // relative to the crop rather than the page.
    qbkit::ProcessResult r = qbkit::RunProcess({"convert", tif, "-crop",
                                                std::to_string(w) + "x" + std::to_string(h) + "+" +
                                                    std::to_string(x) + "+" + std::to_string(y),
                                                "+repage", "-format", "%@", "info:"});
    int iw = 0, ih = 0, ix = 0, iy = 0;
    // Offsets are added back to the crop's origin and turned into points: a crop at x = 180 with
    // ink from 20 to 420 gives left 48 and right 144.
    if (r.status != 0 || std::sscanf(r.out.c_str(), "%dx%d+%d+%d", &iw, &ih, &ix, &iy) != 4)
        return false;
    *box = {(x + ix) * kPointsPerPixel, (y + iy) * kPointsPerPixel, (x + ix + iw) * kPointsPerPixel,
            (y + iy + ih) * kPointsPerPixel};
    return true;
}

// Half an A4 page at 300 dpi with each word at its own place; bilevel pages go in as Group 4.
bool DrawPage(const std::string& tif, const std::string& font, int pointSize,
              const std::vector<DrawnWord>& words, bool bilevel) {
    // 2480 by 1754 pixels at 300 dpi; each -annotate below puts a word's baseline origin at +x+y.
    std::vector<std::string> argv = {"convert",  "-size", "2480x1754",  "xc:white",
                                     "-density", "300",   "-units",     "PixelsPerInch",
                                     "-font",    font,    "-pointsize", std::to_string(pointSize),
                                     "-fill",    "black"};
    for (const DrawnWord& w : words) {
        argv.push_back("-annotate");
        argv.push_back("+" + std::to_string(w.x) + "+" + std::to_string(w.y));
        argv.push_back(w.text);
    }
    if (bilevel)
        argv.insert(argv.end(), {"-monochrome", "-compress", "Group4"});
    else
        argv.insert(argv.end(), {"-type", "Grayscale", "-depth", "8", "-compress", "lzw"});
    argv.push_back(tif);
    return qbkit::RunProcess(argv).status == 0;
}

// Sixteen words on a grid, each in a cell of its own, so that its ink can be measured alone.
std::vector<DrawnWord> EnglishWords() {
    const char* texts[] = {"Quillboard", "scanned",   "invoice", "number",  "payment",   "received",
                           "October",    "delivery",  "address", "Tokyo",   "signature", "document",
                           "archive",    "quarterly", "report",  "approved"};
    std::vector<DrawnWord> words;
    // Four columns 520 px apart from x = 200 and four rows 200 px apart from y = 300: word 5 sits
    // at (720, 500).
    for (int i = 0; i < 16; ++i)
        words.push_back({texts[i], 200 + 520 * (i % 4), 300 + 200 * (i / 4), {}});
    return words;
}

struct FoundWord {
    std::string text;
    Box box;
};

// The words of each page as `pdftotext -bbox` gives them.
std::vector<std::vector<FoundWord>> BboxWords(const std::string& pdf) {
    std::string html = qbkit::RunProcess({"pdftotext", "-bbox", pdf, "-"}).out;
    std::vector<std::vector<FoundWord>> pages;
    // Each coordinate is captured as a quoted number; group 5 is the word's text as pdftotext
    // writes it.
    const std::string number = "\"([-0-9.]+)\"";
    const std::regex word("<word xMin=" + number + " yMin=" + number + " xMax=" + number +
                          " yMax=" + number + ">([^<]*)</word>");
    std::istringstream lines(html);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        // Each page line opens a new page, so pages without words still count; words before the
        // first page are ignored.
        if (line.find("<page ") != std::string::npos)
            pages.emplace_back();
        else if (!pages.empty() && std::regex_search(line, m, word))
            pages.back().push_back(
                {m[5], {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}});
    }
    return pages;
}

bool Near(const Box& a, const Box& b) {
    // Every edge must lie within kTolerance, 4 pt or about 17 pixels at 300 dpi.
    return std::fabs(a.left - b.left) <= kTolerance && std::fabs(a.top - b.top) <= kTolerance &&
           std::fabs(a.right - b.right) <= kTolerance &&
           std::fabs(a.bottom - b.bottom) <= kTolerance;
}

std::string Describe(const Box& b) {
    std::ostringstream s;
    s << "[" << b.left << " " << b.top << " " << b.right << " " << b.bottom << "]";
    return s.str();
}

// Length of the longest common subsequence: characters found in their order.
std::size_t CommonCharacters(const std::u32string& a, const std::u32string& b) {
    // One DP row: row[j] holds the common length of the characters of a seen so far and b's first
    // j, and diagonal keeps the old row[j] before it is overwritten. "abc" against "ac" gives 2.
    std::vector<std::size_t> row(b.size() + 1, 0);
    for (char32_t ca : a) {
        std::size_t diagonal = 0;
        for (std::size_t j = 0; j < b.size(); ++j) {
            std::size_t above = row[j + 1];
            row[j + 1] = ca == b[j] ? diagonal + 1 : std::max(row[j + 1], row[j]);
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::u32string Utf32(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the count of continuation bytes and keeps its payload bits: 0xE6 has
        // two more and keeps 6, so E6 96 87 becomes U+6587.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        char32_t cp = more ? c & (0x3F >> more) : c;
        // A sequence cut short at the end of the string stops at its last byte.
        for (int k = 1; k <= more && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += cp;
        i += static_cast<std::size_t>(more) + 1;
    }
    return out;
}

// Text of one page without its white space, as UTF-32 so that characters compare one by one.
std::u32string PageCharacters(const std::string& pdf, int page) {
    std::u32string chars;
    for (char32_t c : Utf32(qbkit::RunProcess({"pdftotext", "-f", std::to_string(page), "-l",
                                               std::to_string(page), pdf, "-"})
                                .out))
        if (c != U' ' && c != U'\n' && c != U'\f')
            chars += c;
    return chars;
}

int FontCount(const std::string& pdf, int page) {
    std::string out =
        qbkit::RunProcess({"pdffonts", "-f", std::to_string(page), "-l", std::to_string(page), pdf})
            .out;
    // pdffonts prints two heading lines and one line per font, so the newlines less two are the
    // font count; with no fonts this gives 0.
    return static_cast<int>(std::count(out.begin(), out.end(), '\n')) - 2;
}

// The file's bytes with the document identifier blanked: it differs from save to save.
std::string WithoutId(const std::string& path) {
    // Only the /ID array of two lowercase hex strings is replaced; every other byte must match.
    return std::regex_replace(qbkit::ReadFile(path),
                              std::regex(R"(/ID \[<[0-9a-f]+><[0-9a-f]+>\])"), "/ID");
}

const char* kJapaneseLines[] = {"文書管理システムでスキャンした書類を検索します",
                                "日本語の文字認識も同じ規則で動きます"};

class TextLayerE2e : public ::testing::Test {
protected:
    // Skips when tools or fonts are missing, and fails when the host session reports a problem
    // from its start.
    void SetUp() override {
        if (!ToolsPresent())
            GTEST_SKIP() << "ImageMagick, libtiff tools, poppler, mupdf or the fonts are missing";
        ASSERT_EQ(host.problem(), "");
    }

    // Page 1 English (bilevel), page 2 Japanese (grey), page 3 blank.
    void MakeScan() {
        english = EnglishWords();
        ASSERT_TRUE(DrawPage(files.file("en.tif"), kLatinFont, 12, english, true));
        // Each crop starts 20 px left of the origin and 70 px above the baseline and is 500 by
        // 110, narrower than the 520 px columns and shorter than the 200 px rows, so it sees one
        // word only.
        for (DrawnWord& w : english)
            ASSERT_TRUE(InkBox(files.file("en.tif"), w.x - 20, w.y - 70, 500, 110, &w.ink));
        std::vector<DrawnWord> japanese = {{kJapaneseLines[0], 200, 400, {}},
                                           {kJapaneseLines[1], 200, 700, {}}};
        ASSERT_TRUE(DrawPage(files.file("ja.tif"), kJapaneseFont, 14, japanese, false));
        // The Japanese ink is measured over the whole page, since its words are checked as one
        // union.
        ASSERT_TRUE(InkBox(files.file("ja.tif"), 0, 0, 2480, 1754, &japaneseInk));
        ASSERT_TRUE(DrawPage(files.file("blank.tif"), kLatinFont, 12, {}, false));
        // tiffcp joins the three files into one multi-page TIFF in this order.
        ASSERT_EQ(qbkit::RunProcess({"tiffcp", files.file("en.tif"), files.file("ja.tif"),
                                     files.file("blank.tif"), tif})
                      .status,
                  0);
    }

    qbkit::TempDir files;
    // Declared after files and before host because the settings path uses files and host uses
    // settings; members are initialised in declaration order.
    std::string settings = files.file("qbhost.ini");
    // The host runs headless and reads its settings from a file the tests rewrite between calls.
    HostSession host{{}, {"--headless", "--settings", settings}};
    std::string tif = host.file("scan.tif");
    std::vector<DrawnWord> english;
    Box japaneseInk;
};

TEST_F(TextLayerE2e, WordsAreFoundWhereTheirInkIsInEnglishAndJapanese) {
    MakeScan();
    std::string pdf = host.file("on.pdf");
    qbkit::ProcessResult r =
        host.Call({"--progress", "import", tif, pdf, "--text-layer", "eng+jpn"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("progress FIN"), std::string::npos);

    std::vector<std::vector<FoundWord>> pages = BboxWords(pdf);
    ASSERT_EQ(pages.size(), 3u);
    std::size_t found = 0;
    for (const DrawnWord& drawn : english) {
        auto match = std::find_if(pages[0].begin(), pages[0].end(),
                                  [&](const FoundWord& w) { return w.text == drawn.text; });
        if (match == pages[0].end())
            continue;
        ++found;
        EXPECT_TRUE(Near(match->box, drawn.ink))
            << drawn.text << " at " << Describe(match->box) << ", ink at " << Describe(drawn.ink);
    }
    // The 98 % floor means all 16 words: 15 found gives 1500, below 1568.
    EXPECT_GE(found * 100, english.size() * 98) << found << " of " << english.size();

    std::u32string expected = Utf32(std::string(kJapaneseLines[0]) + kJapaneseLines[1]);
    std::size_t common = CommonCharacters(PageCharacters(pdf, 2), expected);
    // The two lines hold 41 characters, so 98 % means every one must appear in order.
    EXPECT_GE(common * 100, expected.size() * 98) << common << " of " << expected.size();
    ASSERT_FALSE(pages[1].empty());
    // The union of all word boxes on page 2 is compared with the ink of the whole page.
    Box all = pages[1][0].box;
    for (const FoundWord& w : pages[1])
        all = {std::min(all.left, w.box.left), std::min(all.top, w.box.top),
               std::max(all.right, w.box.right), std::max(all.bottom, w.box.bottom)};
    EXPECT_TRUE(Near(all, japaneseInk))
        << "words span " << Describe(all) << ", ink " << Describe(japaneseInk);

    // The blank page stays a picture: no words, no font.
    EXPECT_TRUE(pages[2].empty());
    EXPECT_EQ(FontCount(pdf, 3), 0);
    // Page 1 carries exactly one font, the text layer's.
    EXPECT_EQ(FontCount(pdf, 1), 1);
    std::string output;
    EXPECT_TRUE(QpdfChecksPass(pdf, &output)) << output;
}

TEST_F(TextLayerE2e, TheLayerChangesNeitherTheRenderingNorTheGroup4Data) {
    MakeScan();
    std::string on = host.file("on.pdf"), off = host.file("off.pdf");
    ASSERT_EQ(host.Call({"import", tif, on, "--text-layer", "eng+jpn"}).status, 0);
    ASSERT_EQ(host.Call({"import", tif, off}).status, 0);
    ASSERT_EQ(FontCount(on, 1), 1) << "the layer is there";
    for (const std::string& pdf : {on, off}) {
        // Each page is rendered at 72 dpi to <pdf>-N.pgm beside the PDF.
        qbkit::ProcessResult r =
            qbkit::RunProcess({"mutool", "draw", "-q", "-r", "72", "-o", pdf + "-%d.pgm", pdf});
        ASSERT_EQ(r.status, 0) << r.err;
        // The raw CCITT data of page 1 is extracted with the PDF path as prefix, giving
        // <pdf>-000.ccitt.
        ASSERT_EQ(qbkit::RunProcess({"pdfimages", "-ccitt", "-f", "1", "-l", "1", pdf, pdf}).status,
                  0);
    }
    for (int page = 1; page <= 3; ++page) {
        std::string suffix = "-" + std::to_string(page) + ".pgm";
        std::string drawnOn = qbkit::ReadFile(on + suffix);
        ASSERT_FALSE(drawnOn.empty());
        // Rendered pages must be byte-identical, so the invisible text changes nothing that is
        // shown.
        EXPECT_TRUE(drawnOn == qbkit::ReadFile(off + suffix)) << "page " << page;
    }
    std::string g4 = qbkit::ReadFile(on + "-000.ccitt");
    ASSERT_FALSE(g4.empty());
    // The Group 4 stream is compared byte for byte: the layer must not re-encode the picture.
    EXPECT_TRUE(g4 == qbkit::ReadFile(off + "-000.ccitt"));
    std::vector<ListedImage> images = ListImages(on);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].encoding, "ccitt");
}

TEST_F(TextLayerE2e, OffWritesWhatTheImportWritesWithoutTheFeature) {
    // The reference file is imported before any settings file is written.
    ASSERT_TRUE(DrawPage(tif, kLatinFont, 12, EnglishWords(), true));
    std::string plain = host.file("plain.pdf");
    ASSERT_EQ(host.Call({"import", tif, plain}).status, 0);
    EXPECT_EQ(FontCount(plain, 1), 0);
    // No text at all: pdftotext prints only the page's form feed.
    EXPECT_EQ(qbkit::RunProcess({"pdftotext", plain, "-"}).out, "\f");
    // Off by the call, off by the setting, and a setting the call overrides.
    struct Case {
        const char* setting;
        std::vector<std::string> option;
    } cases[] = {{"", {"--text-layer", "off"}},
                 {"[Import]\nTextLayer=off\n", {}},
                 {"[Import]\nTextLayer=eng\n", {"--text-layer", "off"}},
                 {"[Other]\nTextLayer=eng\n", {}}};
    // The last case puts TextLayer under another section, which must not turn the layer on.
    for (const Case& c : cases) {
        qbkit::WriteFile(settings, c.setting);
        std::string pdf = host.file("case.pdf");
        std::vector<std::string> args = {"import", tif, pdf};
        args.insert(args.end(), c.option.begin(), c.option.end());
        ASSERT_EQ(host.Call(args).status, 0) << c.setting;
        // Outputs must match the reference in every byte apart from the document identifier.
        EXPECT_TRUE(WithoutId(pdf) == WithoutId(plain)) << c.setting;
    }
}

TEST_F(TextLayerE2e, TheSettingIsReadAtEachImport) {
    ASSERT_TRUE(DrawPage(tif, kLatinFont, 12, EnglishWords(), true));
    std::string pdf = host.file("set.pdf");
    // The same host serves both calls: only the settings file changes between them.
    qbkit::WriteFile(settings, "[Import]\nTextLayer=eng\n");
    ASSERT_EQ(host.Call({"import", tif, pdf}).status, 0);
    // Finding "quarterly", one of the drawn words, shows the layer was made.
    EXPECT_NE(qbkit::RunProcess({"pdftotext", pdf, "-"}).out.find("quarterly"), std::string::npos);
    qbkit::WriteFile(settings, "[Import]\nTextLayer=off\n");
    ASSERT_EQ(host.Call({"import", tif, pdf}).status, 0);
    EXPECT_EQ(FontCount(pdf, 1), 0);
}

TEST_F(TextLayerE2e, LanguagesThatCannotBeUsedFailTheImportAndSaySo) {
    ASSERT_TRUE(DrawPage(tif, kLatinFont, 12, EnglishWords(), true));
    std::string pdf = host.file("bad.pdf");
    struct Case {
        const char* languages;
        const char* says;
    } cases[] = {{"eng;rm", "are not valid"},
                 {"eng++jpn", "are not valid"},
                 {"xx_no_such_language", "cannot start"}};
    // Malformed lists fail as invalid; a well-formed but unknown language fails when the engine
    // cannot start.
    for (const Case& c : cases) {
        qbkit::ProcessResult r = host.Call({"import", tif, pdf, "--text-layer", c.languages});
        EXPECT_EQ(r.status, 1) << c.languages;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(pdf)) << c.languages;
    }
    // A space between languages is invalid in the setting too.
    qbkit::WriteFile(settings, "[Import]\nTextLayer=eng jpn\n");
    qbkit::ProcessResult r = host.Call({"import", tif, pdf});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("are not valid"), std::string::npos) << r.err;
}

TEST_F(TextLayerE2e, NoiseGetsNoLayerAndTheImportSucceeds) {
    // Seeded random noise, 500 px square at 300 dpi, the same on every run.
    ASSERT_EQ(qbkit::RunProcess({"convert", "-size", "500x500", "xc:", "-seed", "7", "+noise",
                                 "Random", "-density", "300", "-units", "PixelsPerInch",
                                 "-colorspace", "Gray", "-depth", "8", tif})
                  .status,
              0);
    std::string pdf = host.file("noise.pdf");
    qbkit::ProcessResult r = host.Call({"import", tif, pdf, "--text-layer", "eng+jpn"});
    ASSERT_EQ(r.status, 0) << r.err;
    // No font on the page means no layer was added.
    EXPECT_EQ(FontCount(pdf, 1), 0);
}

TEST_F(TextLayerE2e, CancelDuringRecognitionLeavesNoFile) {
    ASSERT_TRUE(DrawPage(files.file("en.tif"), kLatinFont, 12, EnglishWords(), false));
    std::vector<std::string> argv = {"tiffcp"};
    // Twelve grey pages give recognition enough work for the cancel to land while it runs.
    for (int i = 0; i < 12; ++i)
        argv.push_back(files.file("en.tif"));
    argv.push_back(tif);
    ASSERT_EQ(qbkit::RunProcess(argv).status, 0);
    std::string pdf = host.file("cancelled.pdf");
    // qbcall runs as a child process with its standard error going to qbcall.err, which the checks
    // below read.
    Child call({QB_QBCALL, "--runtime-dir", host.runtimeDir(), "--progress", "import", tif, pdf,
                "--text-layer", "eng"},
               host.file("qbcall.err"));
    // Recognition counts for three quarters of the progress, reading for a quarter: at 2 % the
    // first page is read and with the workers, and seconds of recognition are still to come.
    ASSERT_TRUE(call.WaitForProgress(2)) << qbkit::ReadFile(host.file("qbcall.err"));
    // SIGINT cancels the import here; the call must then exit 1 and report the cancel.
    call.Signal(SIGINT);
    EXPECT_EQ(call.Wait(), 1) << qbkit::ReadFile(host.file("qbcall.err"));
    EXPECT_NE(qbkit::ReadFile(host.file("qbcall.err")).find("import cancelled"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    // The host serves the next import as before.
    ASSERT_TRUE(DrawPage(tif, kLatinFont, 12, {}, false));
    // The blank page drawn just before keeps this follow-up import short.
    EXPECT_EQ(host.Call({"import", tif, pdf, "--text-layer", "eng"}).status, 0);
}

// Pages are read far faster than they are recognised; they wait for the workers in a queue as
// long as the number of workers, so twenty pages peak near two (each page's grey copy is 8.7 MB;
// twenty held at once would add some 170 MB).
TEST(TextLayerMemory, PeakDoesNotGrowWithThePages) {
    if (!ToolsPresent())
        GTEST_SKIP() << "ImageMagick, libtiff tools, poppler, mupdf or the fonts are missing";
    const char* asan = std::getenv("ASAN_OPTIONS");
    // quarantine_size_mb=1 is appended to any existing ASan options, so freed memory held back by
    // ASan does not inflate the peaks; it is set before either host is started.
    std::string options =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=1";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    qbkit::TempDir files;
    std::vector<DrawnWord> lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back(
            {"Line " + std::to_string(i) + " of a typed page that takes a while to read",
             200,
             300 + 110 * i,
             {}});
    std::string page = files.file("page.tif");
    ASSERT_TRUE(DrawPage(page, kLatinFont, 12, lines, true));
    long peaks[2] = {0, 0};
    const int counts[2] = {2, 20};
    for (int run = 0; run < 2; ++run) {
        // A fresh host for each run, so each peak belongs to that run's import alone.
        HostSession host;
        ASSERT_EQ(host.problem(), "");
        std::vector<std::string> argv(static_cast<std::size_t>(counts[run]), page);
        argv.insert(argv.begin(), "tiffcp");
        argv.push_back(host.file("pages.tif"));
        ASSERT_EQ(qbkit::RunProcess(argv).status, 0);
        qbkit::ProcessResult r = host.Call(
            {"import", host.file("pages.tif"), host.file("pages.pdf"), "--text-layer", "eng"});
        ASSERT_EQ(r.status, 0) << r.err;
        peaks[run] = host.peakRssKb();
        ASSERT_GT(peaks[run], 0);
    }
    // The peaks go into the test report.
    RecordProperty("peak_kb_2_pages", std::to_string(peaks[0]));
    RecordProperty("peak_kb_20_pages", std::to_string(peaks[1]));
    // Twenty pages may use at most a quarter more than two: 200000 kB for two allows 250000 kB for
    // twenty.
    EXPECT_LE(peaks[1] * 4, peaks[0] * 5)
        << peaks[0] << " kB for two pages, " << peaks[1] << " kB for twenty";
}

} // namespace
