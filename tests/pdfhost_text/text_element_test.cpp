// Text elements through the element tables: runs in and out, and pages that show them.
#include "edit_fixtures.h"

#include "core/atoms.h"
#include "platform/code_page.h"
#include "platform/string_resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace {

using namespace qbapi;
using namespace qbtest;

// Looks up a function table in the host's core registry by the table type's own kName atom and
// kVersion, and casts the untyped result to that type. The result is dereferenced directly, so the
// table must be registered before any test calls this.
template <class Table> const Table& Registered() {
    return *static_cast<const Table*>(
        HostTables().core.getTable(Atom(Table::kName), Table::kVersion));
}

// The text entries of the element tables, as a plug-in finds them.
struct TextEntries {
    PDETextCreateProc textCreate;
    PDETextAddProc textAdd;
    PDETextGetNumRunsProc textGetNumRuns;
    PDETextRunGetMatrixProc textRunGetMatrix;
    PDETextRunSetMatrixProc textRunSetMatrix;
    PDETextRunGetBBoxProc textRunGetBBox;
    PDETextRunGetTextProc textRunGetText;
    PDETextRunGetFontProc textRunGetFont;
};

// Gathers the eight text entries from the read and write edit tables once, in a function-local
// static built by an immediately invoked lambda, so later calls return the same copies. Creating,
// adding and setting a run matrix come from the write table; the rest come from the read table.
const TextEntries& Text() {
    static const TextEntries entries = [] {
        const auto& read = Registered<PDFEditReadTable>();
        const auto& write = Registered<PDFEditWriteTable>();
        // These initialisers must follow the declaration order of TextEntries' fields, since
        // aggregate initialisation assigns by position.
        return TextEntries{write.textCreate,      write.textAdd,          read.textGetNumRuns,
                           read.textRunGetMatrix, write.textRunSetMatrix, read.textRunGetBBox,
                           read.textRunGetText,   read.textRunGetFont};
    }();
    return entries;
}

// Fetches the system font table from the core registry through HostTables(), the same way
// Registered fetches the edit tables.
const PDSysFontTable& Fonts() {
    HostTables();
    return *static_cast<const PDSysFontTable*>(
        HostTables().core.getTable(Atom(PDSysFontTable::kName), PDSysFontTable::kVersion));
}

// Creates a font from attributes that carry only a name atom. The caller owns the returned font
// and releases it through fontRelease, as TearDown does.
PDEFont Standard(const char* name) {
    PDEFontAttrs attrs{};
    attrs.name = Atom(name);
    return Fonts().fontCreate(&attrs, sizeof(attrs), 0, 255, nullptr, nullptr, kNullAtom, nullptr);
}

// Builds a scale-and-translate matrix in 16.16 fixed point: each value is multiplied by 65536 and
// truncated. Scaled(10, 100, 200) gives a = d = 655360, h = 6553600 and v = 13107200, with b and c
// zero, so there is no rotation or skew.
ASFixedMatrix Scaled(double size, double x, double y) {
    auto f = [](double v) { return static_cast<ASFixed>(v * 65536); };
    return {f(size), 0, 0, f(size), f(x), f(y)};
}

// Runs a shell command and returns everything it wrote to standard output. If popen fails the
// result is empty, and the exit status from pclose is discarded.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // fread returns 0 at end of stream or on error, which ends the loop; each partial read is
        // appended by its actual length n.
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class TextElements : public ::testing::Test {
protected:
    // The host code page is set to UTF-8 before any text is added, so the tests' byte strings are
    // read as UTF-8. The Helvetica font created here serves each test and is released in TearDown.
    void SetUp() override {
        qb::SetHostCodePage("UTF-8");
        qb::SetUserLanguage(qb::kLangEnglish);
        helvetica = Standard("Helvetica");
    }
    void TearDown() override { Fonts().fontRelease(helvetica); }
    PDEFont helvetica = nullptr;
};

TEST_F(TextElements, RunsMatricesTextAndBoxes) {
    PDEText text = Text().textCreate();
    EXPECT_EQ(Edit().read.objectGetType(text), PDEType::Text);
    EXPECT_EQ(Text().textGetNumRuns(text), 0);
    // Run 0 is "Hello" at 10 points placed at (100, 200); run 1 is "Second" at 20 points at the
    // origin.
    ASFixedMatrix m = Scaled(10, 100, 200);
    Text().textAdd(text, kPDETextRun, 0, "Hello", 5, helvetica, nullptr, 0, nullptr, 0, &m,
                   nullptr);
    ASFixedMatrix m2 = Scaled(20, 0, 0);
    Text().textAdd(text, kPDETextRun, 9, "Second", 6, helvetica, nullptr, 0, nullptr, 0, &m2,
                   nullptr);
    ASSERT_EQ(Text().textGetNumRuns(text), 2);

    char buffer[16] = {};
    // textRunGetText returns the count of bytes copied, 6 for "Second", and the 16-byte buffer
    // leaves room for a terminating NUL.
    EXPECT_EQ(Text().textRunGetText(text, 1, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "Second");
    EXPECT_EQ(Text().textRunGetFont(text, 0), helvetica);

    ASFixedMatrix read{};
    Text().textRunGetMatrix(text, 0, &read);
    EXPECT_EQ(read.a, m.a);
    EXPECT_EQ(read.h, m.h);
    // Moves the scale from the diagonal into b and c, turning run 0 a quarter turn while keeping
    // its translation (100, 200). Reading it back must show b = 655360 and c = -655360.
    ASFixedMatrix turned{0, m.a, -m.a, 0, m.h, m.v};
    Text().textRunSetMatrix(text, 0, &turned);
    Text().textRunGetMatrix(text, 0, &read);
    EXPECT_EQ(read.b, m.a);
    EXPECT_EQ(read.c, -m.a);

    // Turned a quarter: the advance (22.78 points for "Hello" at 10) runs up from y = 200.
    ASFixedRect box{};
    // The box comes back in 16.16 fixed point, so each edge is divided by 65536 before it is
    // compared in points.
    Text().textRunGetBBox(text, 0, &box);
    EXPECT_NEAR(box.bottom / 65536.0, 200, 0.01);
    EXPECT_NEAR(box.top / 65536.0, 222.78, 0.01);
    EXPECT_LT(box.left / 65536.0, 100 - 6); // ascent lies toward smaller x
    EXPECT_GT(box.right / 65536.0, 100);    // descent toward larger x
    EXPECT_LT(box.right / 65536.0, 100 + 4);

    // Run indexes are checked against the count of 2: both 2 and -1 are out of range and raise
    // kCosBadIndex, which CodeOf catches and returns.
    EXPECT_EQ(CodeOf([&] { Text().textRunGetMatrix(text, 2, &read); }), err::kCosBadIndex);
    EXPECT_EQ(CodeOf([&] { Text().textRunSetMatrix(text, -1, &read); }), err::kCosBadIndex);
    // Passing a second matrix alongside the first is refused with kBadParameter, as is a run
    // without a font; textGetNumRuns refuses a null text object the same way.
    EXPECT_EQ(CodeOf([&] {
                  Text().textAdd(text, kPDETextRun, 0, "x", 1, helvetica, nullptr, 0, nullptr, 0,
                                 &m, &m);
              }),
              err::kBadParameter);
    EXPECT_EQ(CodeOf([&] {
                  Text().textAdd(text, kPDETextRun, 0, "x", 1, nullptr, nullptr, 0, nullptr, 0, &m,
                                 nullptr);
              }),
              err::kBadParameter);
    EXPECT_EQ(CodeOf([&] { Text().textGetNumRuns(nullptr); }), err::kBadParameter);
    Edit().write.release(text);
}

// Adds a tagged container with one run of text to the end of the page's content.
void AddStamp(PDEContent content, const char* tag, const char* hostText, PDEFont font,
              const ASFixedMatrix& m, const PDETextState* tstate = nullptr) {
    PDEText text = Text().textCreate();
    PDEColorSpace rgb = Edit().write.colorSpaceCreateFromName(Atom("DeviceRGB"));
    // The graphic state is zeroed, then given its size, the colour space for fill and stroke, line
    // width 1, miter limit 10 and flatness 1 in fixed point. A fill value[0] of kFixedOne with the
    // other components zero is full red in DeviceRGB.
    PDEGraphicState gs{};
    gs.size = sizeof(gs);
    gs.fill.space = gs.stroke.space = rgb;
    gs.fill.value[0] = kFixedOne; // red
    gs.lineWidth = kFixedOne;
    gs.miterLimit = 10 * kFixedOne;
    gs.flatness = kFixedOne;
    gs.renderIntent = kNullAtom;
    // The length passed is the byte length of hostText, so a multi-byte character counts once per
    // byte. The text state is passed only when given; otherwise its size is 0.
    Text().textAdd(text, kPDETextRun, 0, hostText, static_cast<ASInt32>(strlen(hostText)), font,
                   &gs, sizeof(gs), tstate, tstate ? sizeof(*tstate) : 0, &m, nullptr);
    PDEContainer container = Edit().write.containerCreate(Atom(tag), nullptr, false);
    PDEContent inner = Edit().write.contentCreate();
    // The run goes into a fresh inner content, that content becomes the container's content, and
    // the container is appended after the last element of the page content.
    Edit().write.contentAddElem(inner, kPDEBeforeFirst, text);
    Edit().write.containerSetContent(container, inner);
    Edit().write.contentAddElem(content, kPDEAfterLast, container);
    // Releases the four references this function created, once the objects have been linked into
    // the page content. The page itself changes only when the caller calls setPageContent.
    for (PDEObject o : {static_cast<PDEObject>(text), container, inner, rgb})
        Edit().write.release(o);
}

// The constructor opens a document, then acquires its first page and that page's editable content.
// The destructor releases them in reverse order, so each scope holding a PageEdit releases the
// page content before the page, and the page before the document is closed.
struct PageEdit {
    PDDoc doc;
    PDPage page;
    PDEContent content;
    explicit PageEdit(const std::string& path) {
        doc = Open(path);
        page = HostTables().model.docAcquirePage(doc, 0);
        content = Edit().page.acquirePageContent(page, nullptr);
    }
    ~PageEdit() {
        Edit().page.releasePageContent(page, nullptr);
        HostTables().model.pageRelease(page);
        HostTables().model.docClose(doc);
    }
};

TEST_F(TextElements, WrittenSelfContainedAndReadByOtherTools) {
    TempDir dir;
    std::string file = dir.file("t.pdf");
    // The page starts with one filled square in its content stream, so the stamps are appended
    // after existing content.
    MakeContentPdf(file, {{"0 0 1 rg 10 10 50 50 re f"}});
    const std::string cafe = "Caf\xC3\xA9 \xE2\x82\xAC";
    {
        PageEdit edit(file);
        PDETextState outline{};
        outline.size = sizeof(outline);
        outline.renderMode = 1;
        // The header stamp uses the non-ASCII host string at 24 points at (72, 700). The footer
        // uses render mode 1 at 12 points, to check that the text state is written.
        AddStamp(edit.content, "Korv_Hd_Left", cafe.c_str(), helvetica, Scaled(24, 72, 700));
        AddStamp(edit.content, "Korv_Ft_Left", "Outline", helvetica, Scaled(12, 72, 100), &outline);
        // setPageContent writes the edited content back into the page before the full save. The
        // closing brace destroys the PageEdit before the file is checked.
        Edit().page.setPageContent(edit.page, nullptr);
        Save(edit.doc, kSaveFull);
    }
    EXPECT_EQ(QpdfCheck(file), 0) << QpdfCheckReport(file);
    std::string content = PageContentOf(file, 0);
    // The container's tag must be written as a marked-content begin followed by a saved graphics
    // state. Its text object must end with ET, and the restore and EMC must follow it.
    size_t tag = content.find("/Korv_Hd_Left BMC\nq\n");
    ASSERT_NE(tag, std::string::npos) << content;
    size_t bt = content.find("BT\n", tag), et = content.find("ET\nQ\nEMC\n", tag);
    ASSERT_NE(bt, std::string::npos) << content;
    ASSERT_NE(et, std::string::npos) << content;
    // The font is selected at size 1 because the 24-point size is carried in the text matrix 24 0
    // 0 24 72 700.
    EXPECT_NE(content.find(" 1 Tf\n", bt), std::string::npos);
    EXPECT_NE(content.find("24 0 0 24 72 700 Tm\n", bt), std::string::npos) << content;
    // The host text must appear as a hex string of WinAnsi bytes converted from UTF-8, and
    // pdftotext must give back the original UTF-8 string.
    EXPECT_NE(content.find("<436166E92080>", bt), std::string::npos) << "WinAnsi bytes";
    EXPECT_NE(content.find("1 Tr\n"), std::string::npos) << "text state written";
    EXPECT_NE(Shell("pdftotext -enc UTF-8 '" + file + "' -").find(cafe), std::string::npos);

    // Red glyphs where the text stands (72 dpi: one pixel per point, y from the top).
    std::string ppm = RenderPage(file, 0, 72);
    ASSERT_FALSE(ppm.empty());
    int red = 0;
    // Rows 72 to 96 from the top are page y 720 down to 696, around the 24-point baseline at 700,
    // and columns 72 to 149 cover the start of the header text. More than 30 strongly red pixels
    // count as drawn glyphs.
    for (int y = 792 - 720; y < 792 - 695; ++y)
        for (int x = 72; x < 150; ++x) {
            Rgb p = PixelAt(ppm, x, y);
            red += p.r > 200 && p.g < 100 && p.b < 100;
        }
    EXPECT_GT(red, 30);

    // Committing the same font again reuses its resource name.
    {
        PageEdit edit(file);
        AddStamp(edit.content, "Korv_Hd_Right", "Again", helvetica, Scaled(24, 300, 700));
        Edit().page.setPageContent(edit.page, nullptr);
        Save(edit.doc, kSaveFull);
    }
    std::string resources = PageResourcesOf(file, 0);
    // After a second edit adds text in the same font, the page resources must still hold QBF1 and
    // must not hold QBF2.
    EXPECT_NE(resources.find("/QBF1"), std::string::npos) << resources;
    EXPECT_EQ(resources.find("/QBF2"), std::string::npos) << resources;
}

} // namespace
