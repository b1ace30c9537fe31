// The page count and single pages by descent from the root of the page tree: the same answers as
// the whole tree's list, sound trees served without reading the whole tree, and every other tree
// read whole, as before.
#include "fixtures.h"

#include "model/document.h"
#include "model/document_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

using namespace qbapi;
using namespace qbtest;
using qbhost::Documents;
using qbhost::OpenState;

namespace {

std::string Ref(int object) {
    return std::to_string(object) + " 0 R";
}

// A balanced tree as writers make it: object 2 the root, pages 3.., then nodes of at most fanout
// kids each. The root and some nodes carry a media box or a rotation for their pages to inherit,
// some pages their own.
struct Tree {
    std::vector<std::string> bodies;
    int lastPage = 0;
    int lastNode = 0; // the last page's parent

    std::string& body(int object) { return bodies[std::size_t(object - 1)]; }
    void replace(int object, const std::string& from, const std::string& to) {
        std::string& text = body(object);
        std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    }
};

Tree Balanced(int pages, int fanout) {
    std::map<int, std::vector<int>> kids;
    std::map<int, int> parent, count;
    std::vector<int> level;
    int next = 3;
    for (int i = 0; i < pages; ++i, ++next) {
        level.push_back(next);
        count[next] = 1;
    }
    while (level.size() > std::size_t(fanout)) {
        std::vector<int> up;
        for (std::size_t i = 0; i < level.size(); i += std::size_t(fanout), ++next) {
            for (std::size_t j = i; j < std::min(level.size(), i + std::size_t(fanout)); ++j) {
                kids[next].push_back(level[j]);
                parent[level[j]] = next;
                count[next] += count[level[j]];
            }
            up.push_back(next);
        }
        level = up;
    }
    for (int kid : level) {
        kids[2].push_back(kid);
        parent[kid] = 2;
        count[2] += count[kid];
    }
    Tree tree;
    tree.bodies.resize(std::size_t(next - 1));
    tree.body(1) = "<< /Type /Catalog /Pages 2 0 R >>";
    for (const auto& [node, list] : kids) {
        std::string text = "<< /Type /Pages /Kids [";
        for (int kid : list)
            text += Ref(kid) + " ";
        text += "] /Count " + std::to_string(count[node]);
        text += node == 2 ? " /MediaBox [0 0 200 300] /Rotate 90" : " /Parent " + Ref(parent[node]);
        if (node % 3 == 0)
            text += " /Rotate 180";
        if (node % 4 == 0)
            text += " /MediaBox [0 0 400 500]";
        tree.body(node) = text + " >>";
    }
    for (int page = 3; page < 3 + pages; ++page) {
        std::string own =
            page % 5 == 0 ? " /MediaBox [0 0 " + std::to_string(100 + page) + " 300]" : "";
        if (page % 7 == 0)
            own += " /Rotate 0";
        tree.body(page) = "<< /Type /Page /Parent " + Ref(parent[page]) + own + " >>";
    }
    tree.lastPage = 2 + pages;
    tree.lastNode = parent[tree.lastPage];
    return tree;
}

// Root 2, then depth nodes of one kid each down to the page.
std::string Chain(int depth) {
    std::vector<std::string> bodies = {"<< /Type /Catalog /Pages 2 0 R >>"};
    int page = depth + 3;
    for (int node = 2; node < page; ++node)
        bodies.push_back("<< /Type /Pages /Kids [" + Ref(node + 1) + "] /Count 1" +
                         (node == 2 ? "" : " /Parent " + Ref(node - 1)) + " >>");
    bodies.push_back("<< /Type /Page /Parent " + Ref(page - 1) + " /MediaBox [0 0 200 300] >>");
    return PdfOf(bodies);
}

// The last page's tree, damaged where only the way down to that page meets the damage.
std::string Damaged(void (*damage)(Tree&)) {
    Tree tree = Balanced(40, 3);
    damage(tree);
    return PdfOf(tree.bodies);
}

// A flat tree whose root names its last page twice, and counts it twice.
std::string Twice() {
    Tree tree = Balanced(40, 40);
    tree.replace(2, Ref(tree.lastPage), Ref(tree.lastPage) + " " + Ref(tree.lastPage));
    tree.replace(2, "/Count 40", "/Count 41");
    return PdfOf(tree.bodies);
}

struct Seen {
    QPDFObjGen object;
    ASFixedRect media{}, crop{};
    ASInt32 rotate = 0;
    ASInt32 number = 0;
};

Seen LookAt(PDDoc doc, ASInt32 index) {
    const PDModelTable& model = HostTables().model;
    Seen seen;
    PDPage page = model.docAcquirePage(doc, index);
    seen.object = page->page.getObjGen();
    model.pageGetMediaBox(page, &seen.media);
    model.pageGetCropBox(page, &seen.crop);
    seen.rotate = model.pageGetRotate(page);
    seen.number = model.pageGetNumber(page);
    model.pageRelease(page);
    return seen;
}

bool SameRect(const ASFixedRect& a, const ASFixedRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

PDDoc OpenFresh(const std::string& path, bool repair) {
    Documents().clear();
    return qbhost::OpenDocument(path, repair);
}

struct TreeCase {
    const char* name;
    std::string pdf;
    bool servedByDescent; // no call needed the whole tree
};

TEST(HostPageDescent, CountAndPagesAreTheWholeTreesAndOnlySoundTreesAreServed) {
    TempDir dir;
    const PDModelTable& model = HostTables().model;
    const TreeCase cases[] = {
        {"balanced, three kids a node", PdfOf(Balanced(40, 3).bodies), true},
        {"flat", PdfOf(Balanced(40, 40).bodies), true},
        {"page without /Type", Damaged([](Tree& t) { t.replace(t.lastPage, "/Type /Page ", ""); }),
         false},
        {"kid with the wrong /Parent",
         Damaged([](Tree& t) { t.replace(t.lastPage, Ref(t.lastNode), "2 0 R"); }), false},
        {"node whose count is off by one",
         Damaged([](Tree& t) { t.replace(t.lastNode, "/Count 1", "/Count 2"); }), false},
        {"node naming itself",
         Damaged([](Tree& t) { t.replace(t.lastNode, "] /Count", Ref(t.lastNode) + "] /Count"); }),
         false},
        {"page named twice in the root", Twice(), false},
        {"70 single-kid nodes", Chain(70), false},
        {"60 single-kid nodes", Chain(60), true},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("tree.pdf");
        WriteFile(path, c.pdf);
        PDDoc whole = OpenFresh(path, true);
        const std::vector<QPDFObjectHandle>& list = qbhost::AllPages(OpenState(whole));
        PDDoc doc = qbhost::OpenDocument(path, true);
        ASInt32 count = model.docGetNumPages(doc);
        EXPECT_EQ(count, ASInt32(list.size()));
        std::set<ASInt32> rotations;
        for (ASInt32 i = 0; i < count; ++i) {
            Seen expected = LookAt(whole, i), seen = LookAt(doc, i);
            EXPECT_EQ(seen.object, expected.object) << i;
            EXPECT_EQ(seen.object, list[std::size_t(i)].getObjGen()) << i;
            EXPECT_TRUE(SameRect(seen.media, expected.media)) << i;
            EXPECT_TRUE(SameRect(seen.crop, expected.crop)) << i;
            EXPECT_EQ(seen.rotate, expected.rotate) << i;
            EXPECT_EQ(seen.number, i);
            rotations.insert(seen.rotate);
        }
        EXPECT_EQ(CodeOf([&] { model.docAcquirePage(doc, count); }), err::kPageOutOfRange);
        EXPECT_EQ(CodeOf([&] { model.docAcquirePage(doc, -1); }), err::kPageOutOfRange);
        EXPECT_EQ(OpenState(doc).treeRead, !c.servedByDescent);
        // Inherited and own rotations both met.
        EXPECT_TRUE(count != 40 || (rotations.count(90) && rotations.count(0)));
        // The list read after all that is the same list.
        const std::vector<QPDFObjectHandle>& later = qbhost::AllPages(OpenState(doc));
        ASSERT_EQ(later.size(), list.size());
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(later[i].getObjGen(), list[i].getObjGen()) << i;
        model.docClose(doc);
        model.docClose(whole);
    }
    Documents().clear();
}

// A loop below another branch of the tree is met only when the whole tree is read: proof that
// the count and the first page did not read it. Without repair, that read fails as an open
// failed before, and keeps failing.
TEST(HostPageDescent, DamageOffThePathShowsWhenTheWholeTreeIsRead) {
    TempDir dir;
    const PDModelTable& model = HostTables().model;
    std::string path = dir.file("tree.pdf");
    WriteFile(path, Damaged([](Tree& t) {
                  t.replace(t.lastNode, "] /Count", Ref(t.lastNode) + "] /Count");
              }));
    PDDoc doc = OpenFresh(path, false);
    EXPECT_EQ(model.docGetNumPages(doc), 40);
    EXPECT_EQ(LookAt(doc, 0).number, 0);
    EXPECT_FALSE(OpenState(doc).treeRead);
    EXPECT_EQ(CodeOf([&] { qbhost::AllPages(OpenState(doc)); }), err::kBadPageTree);
    EXPECT_EQ(CodeOf([&] { model.docGetNumPages(doc); }), err::kBadPageTree);
    EXPECT_EQ(CodeOf([&] { model.docAcquirePage(doc, 0); }), err::kBadPageTree);
    model.docClose(doc);
    EXPECT_EQ(Documents().count(), 0u); // never handed to a later caller
}

// A cached document keeps whether its tree was read: a later caller goes on from there.
TEST(HostPageDescent, CachedDocumentKeepsWhetherItsTreeWasRead) {
    TempDir dir;
    const PDModelTable& model = HostTables().model;
    std::string path = dir.file("tree.pdf");
    WriteFile(path, PdfOf(Balanced(40, 3).bodies));
    Documents().clear();
    PDDoc doc = Open(path);
    EXPECT_EQ(model.docGetNumPages(doc), 40);
    model.docClose(doc);
    ASSERT_EQ(Documents().count(), 1u);
    doc = Open(path);
    EXPECT_EQ(Documents().count(), 0u);
    EXPECT_FALSE(OpenState(doc).treeRead);
    EXPECT_EQ(LookAt(doc, 39).number, 39);
    EXPECT_EQ(qbhost::AllPages(OpenState(doc)).size(), 40u);
    model.docClose(doc);
    doc = Open(path);
    EXPECT_TRUE(OpenState(doc).treeRead);
    EXPECT_EQ(model.docGetNumPages(doc), 40);
    model.docClose(doc);
    Documents().clear();
}

} // namespace

namespace {

// Every file of another project's test suite: the count and the first, second and last pages are
// the whole tree's, and an open fails as it did (skipped without the test data).
TEST(HostPageDescent, QpdfTestFilesAnswerAsTheirWholeTree) {
    const char* root = std::getenv("QB_TESTDATA");
    std::filesystem::path dir = root ? std::filesystem::path(root) / "qpdf-pdfs" : "";
    if (!root || !std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no test data";
    const PDModelTable& model = HostTables().model;
    int served = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".pdf")
            continue;
        std::string path = entry.path().string();
        SCOPED_TRACE(path);
        PDDoc whole = nullptr, doc = nullptr;
        ErrorCode wholeCode = CodeOf([&] {
            whole = OpenFresh(path, true);
            qbhost::AllPages(OpenState(whole));
        });
        ASInt32 count = 0;
        ErrorCode code = CodeOf([&] {
            doc = qbhost::OpenDocument(path, true);
            count = model.docGetNumPages(doc);
        });
        EXPECT_EQ(code, wholeCode);
        if (code == kErrNone && wholeCode == kErrNone) {
            EXPECT_EQ(count, model.docGetNumPages(whole));
            for (ASInt32 i : {0, 1, count - 1}) {
                if (i < 0 || i >= count)
                    continue;
                Seen seen{}, expected{};
                ErrorCode a = CodeOf([&] { seen = LookAt(doc, i); });
                ErrorCode b = CodeOf([&] { expected = LookAt(whole, i); });
                EXPECT_EQ(a, b) << i;
                EXPECT_EQ(seen.object, expected.object) << i;
                EXPECT_TRUE(SameRect(seen.media, expected.media)) << i;
                EXPECT_EQ(seen.rotate, expected.rotate) << i;
                EXPECT_EQ(seen.number, expected.number) << i;
            }
            served += !OpenState(doc).treeRead;
        }
        if (doc)
            model.docClose(doc);
        if (whole)
            model.docClose(whole);
    }
    EXPECT_GT(served, 500); // of 627: most files have sound trees
    Documents().clear();
}

} // namespace
