// The editing tables on real documents: stamps in and out, the cache, resources, errors.
#include "edit_fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace qbapi;
using namespace qbtest;

// The exact stream bytes addMask's default mask writes: white rg and RG, "1 i" from flatness 1,
// and the 100 150 200 50 rectangle, in q ... Q inside BMC ... EMC.
const char* kMaskBytes =
    "/korvqnmasktag1_cb BMC\nq\n1 1 1 rg\n1 1 1 RG\n1 i\n100 150 200 50 re\nf\nQ\nEMC\n";

// Opens the file, acquires one page and its content in the constructor and releases them in
// reverse order in the destructor; commit writes the content list back to the page and save writes
// the whole document.
struct PageEdit {
    PDDoc doc;
    PDPage page;
    PDEContent content;
    PageEdit(const std::string& path, int index = 0) {
        doc = Open(path);
        page = HostTables().model.docAcquirePage(doc, index);
        content = Edit().page.acquirePageContent(page, nullptr);
    }
    void commit() { Edit().page.setPageContent(page, nullptr); }
    // The content list keeps the mask after this function releases its own reference.
    void addMask(const char* tag = "korvqnmasktag1_cb") {
        PDEContainer mask = MakeMask(tag, 100, 150, 200, 50);
        Edit().write.contentAddElem(content, kPDEAfterLast, mask);
        Edit().write.release(mask);
    }
    void save() { Save(doc, kSaveFull); }
    ~PageEdit() {
        Edit().page.releasePageContent(page, nullptr);
        HostTables().model.pageRelease(page);
        HostTables().model.docClose(doc);
    }
};

// The original text leaves nothing unbalanced, so no wrap is added and the mask bytes follow the
// old text directly.
TEST(PageEdit, StampIsAddedSelfContainedAndReadBack) {
    TempDir dir;
    std::string file = dir.file("a.pdf");
    MakeContentPdf(
        file, {{"BT /F1 24 Tf 72 700 Td (Page 1) Tj ET"},
               "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>"});
    {
        PageEdit edit(file);
        EXPECT_EQ(Edit().read.contentGetNumElems(edit.content), 1);
        edit.addMask();
        edit.commit();
        edit.save();
    }
    EXPECT_EQ(QpdfCheck(file), 0);
    EXPECT_EQ(PageContentOf(file, 0),
              std::string("BT /F1 24 Tf 72 700 Td (Page 1) Tj ET\n") + kMaskBytes);

    PageEdit again(file);
    ASSERT_EQ(Edit().read.contentGetNumElems(again.content), 2);
    PDEElement first = Edit().read.contentGetElem(again.content, 0);
    PDEElement stamp = Edit().read.contentGetElem(again.content, 1);
    EXPECT_EQ(Edit().read.objectGetType(first), PDEType::Text);
    EXPECT_EQ(Edit().read.objectGetType(stamp), PDEType::Container);
    EXPECT_EQ(Edit().read.containerGetMCTag(stamp), Atom("korvqnmasktag1_cb"));
    PDEContent inner = Edit().read.containerGetContent(stamp);
    ASSERT_EQ(Edit().read.contentGetNumElems(inner), 1);
    EXPECT_EQ(Edit().read.objectGetType(Edit().read.contentGetElem(inner, 0)), PDEType::Path);
}

// Stamp and remove again and again: the stream stays the size of its first stamped form, also
// over content that leaves an unbalanced q and a changed matrix, and across save and reopen.
TEST(PageEdit, RepeatedStampAndRemoveKeepsTheStreamBounded) {
    // One original is balanced; the other leaves a q open after a cm, so its first stamped commit
    // gets wrapped.
    for (const char* original :
         {"0 0 1 rg 0 0 100 100 re f", "q 2 0 0 2 0 0 cm 0 0 1 rg 0 0 100 100 re f"}) {
        TempDir dir;
        std::string file = dir.file("r.pdf");
        MakeContentPdf(file, {{original}});
        size_t firstSize = 0;
        // Ten reopenings of the file: each does ten stamp-and-remove cycles in memory, then saves
        // a stamped copy, measures it, removes the stamp and saves the page unstamped for the next
        // round.
        for (int round = 0; round < 100; round += 10) {
            PageEdit edit(file);
            for (int k = 0; k < 10; ++k) {
                edit.addMask();
                edit.commit();
                // The parsed original has one path element, so a stamped list has two and the
                // stamp is element 1.
                std::string stamped = std::to_string(Edit().read.contentGetNumElems(edit.content));
                EXPECT_EQ(stamped, "2");
                Edit().write.contentRemoveElem(edit.content, 1);
                edit.commit();
            }
            edit.addMask();
            edit.commit();
            edit.save();
            Edit().write.contentRemoveElem(edit.content, 1);
            edit.commit();
            // Read from the file, which at this point holds the stamped save from just before; its
            // size is fixed by the first round and must not grow in any later one.
            std::string bytes = PageContentOf(file, 0);
            if (firstSize == 0)
                firstSize = bytes.size();
            EXPECT_EQ(bytes.size(), firstSize) << original << " round " << round;
            EXPECT_NE(bytes.find("0 0 100 100 re f"), std::string::npos);
            edit.save();
        }
        EXPECT_EQ(QpdfCheck(file), 0);
        // The last save of each round removed the stamp, so the final file carries no mask tag.
        EXPECT_EQ(PageContentOf(file, 0).find("korvqnmasktag1"), std::string::npos);
    }
}

// Acquire and release come in pairs; a second acquire hands out the same list instead of parsing
// again.
TEST(PageEdit, ContentIsCachedUntilTheStreamsChangeElsewhere) {
    TempDir dir;
    std::string file = dir.file("c.pdf");
    MakeContentPdf(file, {{"0 0 m 1 1 l S"}});
    PageEdit edit(file);
    PDEContent again = Edit().page.acquirePageContent(edit.page, nullptr);
    EXPECT_EQ(again, edit.content);
    Edit().page.releasePageContent(edit.page, nullptr);
    edit.addMask();
    edit.commit();
    // Pairs with the constructor's acquire, so the acquire after it shows the committed list is
    // kept even with no acquire outstanding.
    Edit().page.releasePageContent(edit.page, nullptr);
    // Reacquired after the commit: the same list, not read again.
    PDEContent third = Edit().page.acquirePageContent(edit.page, nullptr);
    EXPECT_EQ(third, edit.content);
    EXPECT_EQ(Edit().read.contentGetNumElems(third), 2);
    Edit().page.releasePageContent(edit.page, nullptr);

    // Someone replaces the page's streams through Cos: the next acquire reads them.
    const CosTable& cos = HostTables().cos;
    CosObj pageObj = HostTables().model.pageGetCosObj(edit.page);
    CosDoc cosDoc = HostTables().model.docGetCosDoc(edit.doc);
    cos.dictPut(pageObj, Atom("Contents"), cos.newArray(cosDoc, false, 0));
    // Replacing /Contents directly through Cos makes the next acquire parse the empty array
    // afresh; the reassigned handle is what the destructor releases.
    edit.content = Edit().page.acquirePageContent(edit.page, nullptr);
    EXPECT_EQ(Edit().read.contentGetNumElems(edit.content), 0);
}

// Both pages inherit one dictionary where /GS1 and /QBGS1 are already taken; committing page 0
// copies it down to that page and adds fresh names.
TEST(PageEdit, ResourcesAreCopiedDownAndNamedFreshOnce) {
    TempDir dir;
    std::string file = dir.file("res.pdf");
    ContentPdf pdf{{"/GS1 gs /QBGS1 gs 0 0 m 1 1 l S", "0 0 m 2 2 l S"},
                    "<< /ExtGState << /GS1 << /CA 1 >> /QBGS1 << /ca 1 >> >> >>",
                    true};
    MakeContentPdf(file, pdf);
    {
        PageEdit edit(file);
        CosDoc cosDoc = HostTables().model.docGetCosDoc(edit.doc);
        PDEExtGState half = Edit().write.extGStateCreateNew(cosDoc);
        Edit().write.extGStateSetOpacityFill(half, kFixedOne / 2);
        Edit().write.extGStateSetOpacityStroke(half, kFixedOne / 4);
        // Two palette entries of three RGB bytes each, black then white, so the highest index
        // passed is 1.
        unsigned char grey[] = {0, 0, 0, 255, 255, 255};
        PDEColorSpace rgb = Edit().write.colorSpaceCreateFromName(Atom("DeviceRGB"));
        PDEColorSpace indexed =
            Edit().write.colorSpaceCreateIndexed(cosDoc, rgb, 1, grey, sizeof grey);
        EXPECT_EQ(Edit().read.colorSpaceGetNumComps(indexed), 1);
        EXPECT_EQ(Edit().read.colorSpaceGetName(indexed), Atom("Indexed"));

        PDEPath path = Edit().write.pathCreate();
        ASFixed data[] = {kPDEMoveTo, 0, 0, kPDELineTo, fixedFromInt(5), fixedFromInt(5)};
        Edit().write.pathSetData(path, data, 6);
        Edit().write.pathSetPaintOp(path, kPDEStroke);
        PDEGraphicState gs{};
        gs.size = sizeof gs;
        gs.fill.space = indexed;
        gs.fill.value[0] = kFixedOne;
        gs.stroke.space = rgb;
        gs.lineWidth = kFixedOne;
        gs.miterLimit = fixedFromInt(10);
        gs.extGState = half;
        // The flag makes the writer emit the extGState through a `gs` operator.
        gs.wasSetFlags = kPDEExtGStateSet;
        Edit().write.elementSetGState(path, &gs);
        Edit().write.release(half);
        Edit().write.release(indexed);
        Edit().write.release(rgb);
        Edit().write.contentAddElem(edit.content, kPDEAfterLast, path);
        Edit().write.release(path);
        // Three commits of the same list must reuse the names chosen on the first.
        for (int i = 0; i < 3; ++i)
            edit.commit();
        edit.save();
    }
    EXPECT_EQ(QpdfCheck(file), 0);
    std::string content = PageContentOf(file, 0);
    // The indexed space becomes /QBCS1 with index 1 as "1 sc", the stroke keeps black RGB, and the
    // new ExtGState takes /QBGS2 because /QBGS1 already exists.
    EXPECT_NE(content.find("/QBCS1 cs\n1 sc\n0 0 0 RG\n/QBGS2 gs\n0 0 m\n5 5 l\nS\nQ\n"),
              std::string::npos)
        << content;
    std::string resources = PageResourcesOf(file, 0);
    EXPECT_NE(resources.find("/GS1"), std::string::npos) << resources; // inherited, copied down
    EXPECT_NE(resources.find("/QBGS2"), std::string::npos) << resources;
    EXPECT_EQ(resources.find("/QBGS3"), std::string::npos) << resources; // named once
    // Fill opacity 1/2 is written as /ca 0.5 and stroke opacity 1/4 as /CA 0.25.
    EXPECT_NE(resources.find("/ca 0.5"), std::string::npos) << resources;
    EXPECT_NE(resources.find("/CA 0.25"), std::string::npos) << resources;
    EXPECT_NE(resources.find("/Indexed /DeviceRGB 1"), std::string::npos) << resources;
    // The other page still inherits the tree's resources, untouched.
    EXPECT_EQ(PageResourcesOf(file, 1), "null");
}

TEST(PageEdit, ContainersNestAndLeaveNestedTagsInside) {
    TempDir dir;
    std::string file = dir.file("n.pdf");
    MakeContentPdf(
        file, {{"/Outer BMC /Korv_Ft_Center BMC 0 0 m 1 1 l S EMC EMC\f/Korv_Ft_Center BMC EMC"}});
    PageEdit edit(file);
    ASSERT_EQ(Edit().read.contentGetNumElems(edit.content), 2);
    PDEElement outer = Edit().read.contentGetElem(edit.content, 0);
    EXPECT_EQ(Edit().read.containerGetMCTag(outer), Atom("Outer"));
    PDEContent inner = Edit().read.containerGetContent(outer);
    ASSERT_EQ(Edit().read.contentGetNumElems(inner), 1);
    EXPECT_EQ(Edit().read.containerGetMCTag(Edit().read.contentGetElem(inner, 0)),
              Atom("Korv_Ft_Center"));
    EXPECT_EQ(Edit().read.containerGetMCTag(Edit().read.contentGetElem(edit.content, 1)),
              Atom("Korv_Ft_Center"));
}

// Before the masks there are two path elements; kPDEBeforeFirst puts Behind at 0, then inserting
// after index 1 (the first path) puts Middle between the two paths, giving Behind, path, Middle,
// path, Last.
TEST(PageEdit, InsertBeforeFirstAndAfterAnIndex) {
    TempDir dir;
    std::string file = dir.file("i.pdf");
    MakeContentPdf(file, {{"0 0 m 1 1 l S 0 0 m 2 2 l S"}});
    {
        PageEdit edit(file);
        edit.addMask("Last");
        PDEContainer behind = MakeMask("Behind", 0, 0, 1, 1);
        Edit().write.contentAddElem(edit.content, kPDEBeforeFirst, behind);
        Edit().write.release(behind);
        PDEContainer middle = MakeMask("Middle", 0, 0, 1, 1);
        Edit().write.contentAddElem(edit.content, 1, middle);
        Edit().write.release(middle);
        edit.commit();
        edit.save();
    }
    std::string content = PageContentOf(file, 0);
    size_t b = content.find("/Behind BMC"), m = content.find("/Middle BMC"),
           l = content.find("/Last BMC"), p1 = content.find("1 1 l"), p2 = content.find("2 2 l");
    EXPECT_EQ(b, 0u) << content;
    EXPECT_LT(p1, m);
    EXPECT_LT(m, p2);
    EXPECT_LT(p2, l);
}

TEST(PageEdit, BadCallsRaise) {
    TempDir dir;
    std::string file = dir.file("e.pdf");
    MakeContentPdf(file, {{"0 0 m 1 1 l S"}});
    PageEdit edit(file);
    const EditTables& e = Edit();
    // Index 1 is one past the only element, and -1 is below the start; both raise the same index
    // error.
    EXPECT_EQ(CodeOf([&] { e.read.contentGetElem(edit.content, 1); }), err::kCosBadIndex);
    EXPECT_EQ(CodeOf([&] { e.read.contentGetElem(edit.content, -1); }), err::kCosBadIndex);
    EXPECT_EQ(CodeOf([&] { e.write.contentRemoveElem(edit.content, 5); }), err::kCosBadIndex);
    EXPECT_EQ(CodeOf([&] { e.write.containerCreate(kNullAtom, nullptr, false); }),
              err::kBadParameter);
    EXPECT_EQ(CodeOf([&] { e.write.colorSpaceCreateFromName(Atom("Lab")); }), err::kBadParameter);
    // A path element is not a content list, a content list is not a container.
    EXPECT_EQ(CodeOf([&] { e.read.contentGetNumElems(e.read.contentGetElem(edit.content, 0)); }),
              err::kBadParameter);
    EXPECT_EQ(CodeOf([&] { e.read.containerGetMCTag(edit.content); }), err::kBadParameter);
    PDEPath path = e.write.pathCreate();
    // A rectangle needs an operator and four values, so four entries in all is one short; 9 is not
    // a path operator.
    ASFixed shortRect[] = {kPDERect, 0, 0, kFixedOne};
    ASFixed badOp[] = {9, 0};
    EXPECT_EQ(CodeOf([&] { e.write.pathSetData(path, shortRect, 4); }), err::kBadParameter);
    EXPECT_EQ(CodeOf([&] { e.write.pathSetData(path, badOp, 2); }), err::kBadParameter);
    e.write.release(path);
    // A commit needs an acquired content.
    PDPage other = HostTables().model.docAcquirePage(edit.doc, 0);
    // After this release no content is acquired for page 0, so committing through the second
    // handle to the same page raises; the reacquire afterwards gives the destructor's release its
    // pair.
    e.page.releasePageContent(edit.page, nullptr);
    EXPECT_EQ(CodeOf([&] { e.page.setPageContent(other, nullptr); }), err::kBadParameter);
    edit.content = e.page.acquirePageContent(edit.page, nullptr);
    HostTables().model.pageRelease(other);
}

} // namespace
