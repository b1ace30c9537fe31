/*
 * Edits page order and page attributes through the model table, saves, and checks the result by
 * reading the saved file with qpdf directly. That check does not depend on the host. Each test
 * starts from a four-page a.pdf and a three-page 400 by 300 b.pdf. pageLabels recovers the "Page
 * N" text of each saved page, so an order like 4 2 3 3 1 can be compared. The insert tests first
 * build outlines and article threads into a copy of b with qpdf, insert its pages, and then follow
 * the links in the saved file.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <functional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

using namespace qbapi;
using namespace qbtest;

namespace {

// The "Page N" labels of a saved file's pages, in order.
std::vector<int> pageLabels(const std::string& path) {
    // A fresh QPDF reads the saved file, so nothing cached by the host takes part.
    QPDF pdf;
    pdf.processFile(path.c_str());
    std::vector<int> labels;
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        // getStreamData returns the decoded contents, so the label text can be searched even if
        // the stream was filtered.
        auto data = page.getKey("/Contents").getStreamData();
        std::string text(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        auto at = text.find("(Page ");
        // Adding 6 skips "(Page ". stoi then reads the digits and stops at the closing
        // parenthesis. A page with no label is recorded as 0.
        labels.push_back(at == std::string::npos ? 0 : std::stoi(text.substr(at + 6)));
    }
    return labels;
}

// Arguments are taken as left, top, right, bottom in whole units, so box(0, 300, 400, 0) is a
// 400-wide, 300-high media box.
ASFixedRect box(int l, int t, int r, int b) {
    return {fixedFromInt(l), fixedFromInt(t), fixedFromInt(r), fixedFromInt(b)};
}

// Rects compare field by field. The exact match also catches a lost half unit in the crop box
// test.
bool operator==(const ASFixedRect& a, const ASFixedRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class HostPages : public ::testing::Test {
protected:
    void SetUp() override {
        MakePdf(a, Pages(4));
        MakePdf(b, Pages(3, 400, 300));
    }
    // dir must come before a, b and out, because members are initialised in declaration order and
    // their initialisers call dir.file.
    TempDir dir;
    std::string a = dir.file("a.pdf"), b = dir.file("b.pdf"), out = dir.file("out.pdf");
    const Host& h = HostTables();
};

} // namespace

TEST_F(HostPages, DeleteMoveAndInsertKeepTheRightOrder) {
    PDDoc doc = Open(a);
    h.model.docMovePage(doc, kLastPage, 0);        // 2 3 4 1
    h.model.docMovePage(doc, kBeforeFirstPage, 2); // 4 2 3 1
    h.model.docDeletePages(doc, 1, 1);             // 4 3 1
    PDDoc other = Open(b);
    // After page 0, this inserts two pages of b starting at its index 1, which are b's pages
    // labelled 2 and 3.
    h.model.docInsertPages(doc, 0, other, 1, 2, kInsertAll); // 4 2' 3' 3 1
    h.model.docClose(other);
    EXPECT_EQ(h.model.docGetNumPages(doc), 5);
    PDPage page = h.model.docAcquirePage(doc, 1);
    ASFixedRect media{};
    h.model.pageGetMediaBox(page, &media);
    // Page 1 now comes from b, so it has b's 400 by 300 media box, and its number is its new
    // index, not its index in b.
    EXPECT_TRUE(media == box(0, 300, 400, 0));
    EXPECT_EQ(h.model.pageGetNumber(page), 1);
    h.model.pageRelease(page);
    Save(doc, kSaveFull, out.c_str());
    h.model.docClose(doc);
    // The label 3 appears twice: once from a's own page and once from the copy of b's third page.
    EXPECT_EQ(pageLabels(out), (std::vector<int>{4, 2, 3, 3, 1}));
    EXPECT_EQ(RunQpdf({"--check", out}), 0);
}

// a has pages 0 to 3, so 4 is already past the end. A reversed range gets its own code,
// kBadPageRange, which differs from an out-of-range end.
TEST_F(HostPages, IndexErrors) {
    PDDoc doc = Open(a);
    const struct {
        const char* what;
        std::function<void()> call;
        ErrorCode code;
    } cases[] = {
        {"acquire -1", [&] { h.model.docAcquirePage(doc, -1); }, err::kPageOutOfRange},
        {"acquire 4", [&] { h.model.docAcquirePage(doc, 4); }, err::kPageOutOfRange},
        {"delete 2..9", [&] { h.model.docDeletePages(doc, 2, 9); }, err::kPageOutOfRange},
        {"delete 3..1", [&] { h.model.docDeletePages(doc, 3, 1); }, err::kBadPageRange},
        {"move to 7", [&] { h.model.docMovePage(doc, 7, 0); }, err::kPageOutOfRange},
        {"create after 4", [&] { h.model.docCreatePage(doc, 4, box(0, 1, 1, 0)); },
         err::kPageOutOfRange},
        {"insert from 9", [&] { h.model.docInsertPages(doc, 0, doc, 9, 1, 0); },
         err::kPageOutOfRange},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodeOf(c.call), c.code) << c.what;
    // None of the refused calls changed the page count or marked the document modified.
    EXPECT_EQ(h.model.docGetNumPages(doc), 4);
    EXPECT_FALSE(h.model.docIsModified(doc));
    h.model.docClose(doc);
}

TEST_F(HostPages, RotationAndBoxesHonourInheritance) {
    PdfSpec layout = Pages(2, 500, 700);
    layout.inherit = true;
    MakePdf(a, layout);
    PDDoc doc = Open(a);
    PDPage page = h.model.docAcquirePage(doc, 0);
    EXPECT_EQ(h.model.pageGetRotate(page), 90);
    ASFixedRect media{}, crop{};
    h.model.pageGetMediaBox(page, &media);
    h.model.pageGetCropBox(page, &crop);
    EXPECT_TRUE(media == box(0, 700, 500, 0));
    EXPECT_TRUE(crop == media); // no crop box: the media box
    // -90 is stored as 270.
    h.model.pageSetRotate(page, -90);
    EXPECT_EQ(h.model.pageGetRotate(page), 270);
    // A rotation of 45 is refused with kBadRotation.
    EXPECT_EQ(CodeOf([&] { h.model.pageSetRotate(page, 45); }), err::kBadRotation);
    // The top edge has a half unit added, so the crop box must keep fractions of a unit.
    ASFixedRect half = {fixedFromInt(10), fixedFromInt(600) + kFixedOne / 2, fixedFromInt(400),
                        fixedFromInt(20)};
    h.model.pageSetCropBox(page, half);
    h.model.pageGetCropBox(page, &crop);
    EXPECT_TRUE(crop == half);
    h.model.pageRelease(page);
    // The second page still inherits.
    page = h.model.docAcquirePage(doc, 1);
    // Setting the first page's rotation did not change the inherited value that the second page
    // reads.
    EXPECT_EQ(h.model.pageGetRotate(page), 90);
    h.model.pageRelease(page);
    // Moving pages copies inherited attributes down first.
    h.model.docMovePage(doc, kLastPage, 0);
    Save(doc, kSaveFull, out.c_str());
    h.model.docClose(doc);
    doc = Open(out);
    page = h.model.docAcquirePage(doc, 1);
    EXPECT_EQ(h.model.pageGetRotate(page), 270);
    h.model.pageGetCropBox(page, &crop);
    EXPECT_TRUE(crop == half);
    h.model.pageRelease(page);
    page = h.model.docAcquirePage(doc, 0);
    EXPECT_EQ(h.model.pageGetRotate(page), 90);
    h.model.pageRelease(page);
    h.model.docClose(doc);
}

// Gives b a one-item outline aimed at its first page, and a thread whose only bead sits on b's
// second page. Inserting all of b after a's four pages puts those copies at indices 4 and 5.
TEST_F(HostPages, InsertBringsBookmarksAlong) {
    QPDF src;
    src.processFile(b.c_str());
    QPDFObjectHandle outlines =
        src.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 1 >>"));
    QPDFObjectHandle item =
        src.makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Chapter) >>"));
    QPDFObjectHandle dest = QPDFObjectHandle::newArray();
    dest.appendItem(src.getAllPages()[0]);
    dest.appendItem(QPDFObjectHandle::newName("/Fit"));
    item.replaceKey("/Dest", dest);
    item.replaceKey("/Parent", outlines);
    outlines.replaceKey("/First", item);
    outlines.replaceKey("/Last", item);
    src.getRoot().replaceKey("/Outlines", outlines);
    QPDFObjectHandle thread =
        src.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Thread >>"));
    QPDFObjectHandle bead =
        src.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Bead /R [ 0 0 100 100 ] >>"));
    bead.replaceKey("/T", thread);
    // A single bead's next and previous links point back to the bead itself.
    for (const char* key : {"/N", "/V"})
        bead.replaceKey(key, bead);
    bead.replaceKey("/P", src.getAllPages()[1]);
    thread.replaceKey("/F", bead);
    QPDFObjectHandle threads = QPDFObjectHandle::newArray();
    threads.appendItem(thread);
    src.getRoot().replaceKey("/Threads", threads);
    std::string withOutline = dir.file("outlined.pdf");
    QPDFWriter(src, withOutline.c_str()).write();

    PDDoc doc = Open(a);
    PDDoc other = Open(withOutline);
    // The start is 0 and the count is -1, inserting every page of the other file after the last
    // page.
    h.model.docInsertPages(doc, kLastPage, other, 0, -1, kInsertAll);
    h.model.docClose(other);
    Save(doc, kSaveFull, out.c_str());
    h.model.docClose(doc);

    QPDF result;
    result.processFile(out.c_str());
    QPDFObjectHandle first = result.getRoot().getKey("/Outlines").getKey("/First");
    ASSERT_TRUE(first.isDictionary());
    EXPECT_EQ(first.getKey("/Title").getUTF8Value(), "Chapter");
    // The bookmark points at the inserted copy of the page, inside the page tree.
    EXPECT_EQ(first.getKey("/Dest").getArrayItem(0).getObjGen(),
              result.getAllPages()[4].getObjGen());
    // The article thread comes along, its bead on the inserted copy of the second page.
    QPDFObjectHandle copied = result.getRoot().getKey("/Threads");
    ASSERT_TRUE(copied.isArray());
    ASSERT_EQ(copied.getArrayNItems(), 1);
    EXPECT_EQ(copied.getArrayItem(0).getKey("/F").getKey("/P").getObjGen(),
              result.getAllPages()[5].getObjGen());
}

// A thread whose beads sit on two pages, each page listing its bead in /B as files do: the
// inserted copies carry their own beads, and each bead names its copied page.
TEST_F(HostPages, InsertedBeadsStayOnTheirPages) {
    QPDF src;
    src.processFile(b.c_str());
    QPDFObjectHandle thread =
        src.makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Thread >>"));
    std::vector<QPDFObjectHandle> beads;
    for (int i = 0; i < 2; ++i) {
        beads.push_back(src.makeIndirectObject(
            QPDFObjectHandle::parse("<< /Type /Bead /R [ 0 0 100 100 ] >>")));
        beads[i].replaceKey("/T", thread);
        beads[i].replaceKey("/P", src.getAllPages()[i]);
        QPDFObjectHandle list = QPDFObjectHandle::newArray();
        list.appendItem(beads[i]);
        // The page handle is copied before replaceKey, because getAllPages returns a const vector.
        // The copy still names the same page object.
        QPDFObjectHandle(src.getAllPages()[static_cast<std::size_t>(i)]).replaceKey("/B", list);
    }
    for (int i = 0; i < 2; ++i) {
        // Each bead's /N and /V point at the other bead, making a ring of two.
        beads[i].replaceKey("/N", beads[1 - i]);
        beads[i].replaceKey("/V", beads[1 - i]);
    }
    thread.replaceKey("/F", beads[0]);
    QPDFObjectHandle threads = QPDFObjectHandle::newArray();
    threads.appendItem(thread);
    src.getRoot().replaceKey("/Threads", threads);
    std::string threaded = dir.file("threaded.pdf");
    QPDFWriter(src, threaded.c_str()).write();

    PDDoc doc = Open(a);
    PDDoc other = Open(threaded);
    // With kInsertThreads only, b's first two pages land at indices 1 and 2, each carrying its own
    // bead.
    h.model.docInsertPages(doc, 0, other, 0, 2, kInsertThreads);
    h.model.docClose(other);
    Save(doc, kSaveFull, out.c_str());
    h.model.docClose(doc);

    QPDF result;
    result.processFile(out.c_str());
    for (int i = 1; i <= 2; ++i) {
        QPDFObjectHandle page = result.getAllPages()[static_cast<std::size_t>(i)];
        QPDFObjectHandle bead = page.getKey("/B").getArrayItem(0);
        EXPECT_EQ(bead.getKey("/P").getObjGen(), page.getObjGen()) << "page " << i;
    }
    QPDFObjectHandle first = result.getRoot().getKey("/Threads").getArrayItem(0).getKey("/F");
    // The thread's first bead leads to the bead on the copy of b's second page, at index 2.
    EXPECT_EQ(first.getKey("/N").getKey("/P").getObjGen(), result.getAllPages()[2].getObjGen());
}

TEST_F(HostPages, PageReleasedAfterItsDocumentClosedIsHarmless) {
    PDDoc doc = Open(a);
    PDPage page = h.model.docAcquirePage(doc, 0);
    h.model.docClose(doc);
    // The page outlives its document. Reading it reports kDocClosed, and releasing it afterwards
    // is still allowed.
    EXPECT_EQ(CodeOf([&] { h.model.pageGetRotate(page); }), err::kDocClosed);
    h.model.pageRelease(page);
}
