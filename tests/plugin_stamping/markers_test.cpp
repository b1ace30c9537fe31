// Stamp markers on real pages: finding, removing (top level only, exact tags), adding.
#include "command_fixture.h"
#include "edit_fixtures.h"
#include "stamping/markers.h"

namespace {

using namespace qbapi;
using qbtest::ContentPdf;

// Fixture for marker tests on a one-page file; each test calls open() first, and the null defaults
// of doc and page let TearDown skip whatever open() never reached.
class Markers : public qbtest::PluginCommands {
protected:
    // Opens a one-page file whose content is `content` ('\f' splits streams).
    void open(const std::string& content) {
        file = dir.file("m.pdf");
        // Each '\f' in content starts a new stream, so tests can begin with a multi-stream
        // /Contents and see whether an operation merged it.
        qbtest::MakeContentPdf(file, ContentPdf{{content}});
        doc = qbtest::Open(file);
        page = qbtest::HostTables().model.docAcquirePage(doc, 0);
    }
    // The page's content as the plug-in would write it now (commits, saves, reads back).
    std::string saved() {
        // A full save writes the current committed state, so the bytes read back show what the
        // plug-in left on the page, one operator per line.
        qbtest::Save(doc, kSaveFull);
        return qbtest::PageContentOf(file, 0);
    }
    // Number of streams in the page's /Contents (1 after any commit).
    ASInt32 streams() {
        const CosTable& cos = qbtest::HostTables().cos;
        CosObj contents =
            cos.dictGet(qbtest::HostTables().model.pageGetCosObj(page), qbtest::Atom("Contents"));
        // A single stream object counts as 1; for example "a\fb" reports 2 until a commit rewrites
        // /Contents as one stream.
        return cos.objGetType(contents) == CosType::Array ? cos.arrayLength(contents) : 1;
    }
    // Converts the names to atoms in the given order, for passing a tag set to RemoveMarkers.
    std::vector<ASAtom> tags(std::initializer_list<const char*> names) {
        std::vector<ASAtom> atoms;
        for (const char* name : names)
            atoms.push_back(qbtest::Atom(name));
        return atoms;
    }
    // The page is released before its document is closed.
    void TearDown() override {
        if (page)
            qbtest::HostTables().model.pageRelease(page);
        if (doc)
            qbtest::HostTables().model.docClose(doc);
    }
    std::string file;
    PDDoc doc = nullptr;
    PDPage page = nullptr;
};

TEST_F(Markers, RemovesEveryTopLevelSequenceOfTheSetAndNothingElse) {
    open("/Korv_Hd_Left BMC BT (a) Tj ET EMC 0 0 m 1 1 l S\f/Korv_Hd_Left BMC EMC "
         "/Korv_Hd_Right BMC EMC /korv_hd_left BMC EMC "
         "/Outer BMC /Korv_Hd_Left BMC EMC EMC /Korv_Hd_Left BMC 0 0 5 5 re f EMC");
    // Removal spans both streams: the four top-level Korv_Hd_Left sequences go together with their
    // contents, the text object and the filled rectangle.
    qbsupport::RemoveMarkers(page, tags({"Korv_Hd_Left"}));
    // The other sequences, the path, the case-different tag and the nested one stay.
    EXPECT_EQ(saved(), "0 0 m 1 1 l S\n/Korv_Hd_Right BMC\nEMC\n/korv_hd_left BMC\nEMC\n"
                       "/Outer BMC\n/Korv_Hd_Left BMC\nEMC\nEMC\n");
}

// A set that is empty, or that has no exact top-level match, must not commit: "korv_pagenum"
// differs only in case, so /Contents stays at two streams until the third call matches.
TEST_F(Markers, EmptySetOrNoMarkersLeavesThePageUncommitted) {
    open("/Korv_pagenum BMC EMC\f0 0 m 1 1 l S");
    qbsupport::RemoveMarkers(page, {});
    EXPECT_EQ(streams(), 2);
    qbsupport::RemoveMarkers(page, tags({"Korv_Ft_Center", "korv_pagenum"}));
    EXPECT_EQ(streams(), 2);
    qbsupport::RemoveMarkers(page, tags({"Korv_pagenum"}));
    EXPECT_EQ(streams(), 1);
}

TEST_F(Markers, APageOfMarkersEndsEmpty) {
    open("/Korv_Ft_Left BMC EMC /Korv_Ft_Right BMC BT ET EMC\f/Korv_Ft_Left BMC EMC");
    qbsupport::RemoveMarkers(page, tags({"Korv_Ft_Left", "Korv_Ft_Right"}));
    qbsupport::PageContent content(page);
    // Every element was inside a removed sequence, so the content has zero elements and the saved
    // stream is empty.
    EXPECT_EQ(qbsupport::Host().editRead->contentGetNumElems(content.get()), 0);
    EXPECT_EQ(saved(), "");
}

TEST_F(Markers, FindsTopLevelTagsExactly) {
    // The whitepage marker comes after a path, a text object and an /Outer sequence that nests
    // Korv_pagenum.
    open("0 0 m 1 1 l S BT ET /Outer BMC /Korv_pagenum BMC EMC EMC /Korv_BP_WHITEPAGE BMC EMC");
    EXPECT_TRUE(qbsupport::PageHasMarker(page, "Korv_BP_WHITEPAGE")); // below other elements
    EXPECT_FALSE(qbsupport::PageHasMarker(page, "korv_bp_whitepage"));
    EXPECT_FALSE(qbsupport::PageHasMarker(page, "Korv_pagenum")); // nested
    // The tag must match exactly, so a trailing space fails.
    EXPECT_FALSE(qbsupport::PageHasMarker(page, "Outer "));
    EXPECT_TRUE(qbsupport::PageHasMarker(page, "Outer"));
    EXPECT_EQ(streams(), 1); // scanning never commits (the file had one stream)
}

TEST_F(Markers, AddsStampsOnTopOrBehind) {
    open("0 0 m 1 1 l S");
    {
        qbsupport::PageContent content(page);
        // An empty element list still writes an empty marked sequence, appended after the existing
        // path.
        qbsupport::AddMarkedStamp(content.get(), "Korv_BP_WHITEPAGE", {},
                                  qbsupport::StampPlace::AfterLast);
        qbsupport::PdeRef mask(qbtest::MakeMask("Behind", 0, 0, 10, 10));
        // The first element inside the mask container becomes the body of the "Under" sequence.
        PDEContent inner = qbsupport::Host().editRead->containerGetContent(mask.get());
        qbsupport::AddMarkedStamp(content.get(), "Under",
                                  {qbsupport::Host().editRead->contentGetElem(inner, 0)},
                                  qbsupport::StampPlace::BeforeFirst);
        // Commit runs inside the scope so the edit is on the page before saved() writes the file.
        content.Commit();
    }
    std::string bytes = saved();
    // rfind with position 0 is a prefix test: the BeforeFirst stamp opens the stream.
    EXPECT_EQ(bytes.rfind("/Under BMC\nq\n", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("0 0 m 1 1 l S\n/Korv_BP_WHITEPAGE BMC\nEMC\n"), std::string::npos)
        << bytes;
    EXPECT_TRUE(qbsupport::PageHasMarker(page, "Korv_BP_WHITEPAGE"));
}

} // namespace
