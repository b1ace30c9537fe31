// Page trees that qpdf's own walk refuses or would recurse through: a kid naming its own node, a
// long chain of single-child nodes, a chain whose last node loops to itself.
#include "fixtures.h"

#include "core/error_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>

using namespace qbapi;
using namespace qbtest;

namespace {

const char* kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const char* kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] >>";

std::string Ref(std::size_t object) {
    return std::to_string(object) + " 0 R";
}

// Root 2 names the page (3) and then itself.
std::string KidNamesItsOwnNode() {
    return PdfOf({kCatalog, "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 >>", kPage});
}

// Root 2, then `depth` nodes of one kid each down to the page; the media box sits on the node
// below the root, so that the page inherits it.
std::string DeepChain(std::size_t depth) {
    std::vector<std::string> bodies = {kCatalog};
    std::size_t page = depth + 3;
    for (std::size_t node = 2; node < page; ++node) {
        std::string extra = node == 3 ? " /MediaBox [0 0 200 300]" : "";
        bodies.push_back("<< /Type /Pages /Kids [" + Ref(node + 1) + "] /Count 1" + extra + " >>");
    }
    bodies.push_back("<< /Type /Page /Parent " + Ref(page - 1) + " >>");
    return PdfOf(bodies);
}

// Root 2 and `depth` nodes below it, the last naming itself; the page (object 3 + depth + 1)
// hangs in no node.
std::string ChainEndingInALoop(std::size_t depth) {
    std::vector<std::string> bodies = {kCatalog};
    std::size_t last = depth + 2;
    for (std::size_t node = 2; node <= last; ++node)
        bodies.push_back("<< /Type /Pages /Kids [" + Ref(node == last ? node : node + 1) +
                         "] /Count 1 >>");
    bodies.push_back("<< /Type /Page /MediaBox [0 0 200 300] >>");
    return PdfOf(bodies);
}

std::string LoopWithoutPages() {
    return PdfOf({kCatalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"});
}

struct Opened {
    ErrorCode code = kErrNone;
    ASInt32 pages = -1;
    ASFixedRect media{};
};

Opened OpenAndCount(const std::string& path, bool repair) {
    const Host& h = HostTables();
    Opened result;
    ASPathName name = h.support.pathFromPlatformPath(nullptr, path.c_str());
    PDDoc doc = nullptr;
    result.code = CodeOf([&] {
        doc = h.model.docOpen(name, nullptr, nullptr, repair);
        result.pages = h.model.docGetNumPages(doc);
        PDPage page = h.model.docAcquirePage(doc, 0);
        h.model.pageGetMediaBox(page, &result.media);
        h.model.pageRelease(page);
    });
    if (doc)
        h.model.docClose(doc);
    h.support.pathRelease(nullptr, name);
    return result;
}

struct TreeCase {
    const char* name;
    std::string pdf;
    bool repair;
    ErrorCode code;
};

TEST(HostPageTree, DamagedAndDeepTreesOpenWithTheirPages) {
    TempDir dir;
    const TreeCase cases[] = {
        {"kid names its own node", KidNamesItsOwnNode(), true, kErrNone},
        {"2000 single-child nodes", DeepChain(2000), true, kErrNone},
        {"2000 single-child nodes, no repair", DeepChain(2000), false, kErrNone},
        {"chain ending in a loop", ChainEndingInALoop(120), true, kErrNone},
        {"kid names its own node, no repair", KidNamesItsOwnNode(), false, err::kBadPageTree},
        {"loop without pages", LoopWithoutPages(), true, err::kBadPageTree},
    };
    for (const TreeCase& c : cases) {
        std::string path = dir.file("tree.pdf");
        WriteFile(path, c.pdf);
        Opened opened = OpenAndCount(path, c.repair);
        EXPECT_EQ(opened.code, c.code) << c.name;
        if (c.code != kErrNone)
            continue;
        EXPECT_EQ(opened.pages, 1) << c.name;
        EXPECT_EQ(opened.media.right, fixedFromInt(200)) << c.name;
        EXPECT_EQ(opened.media.top, fixedFromInt(300)) << c.name;
    }
}

TEST(HostPageTree, DamageHasAnErrorTextOfItsOwn) {
    EXPECT_NE(qbhost::ErrorTextUtf8(err::kBadPageTree), qbhost::ErrorTextUtf8(err::kNotPdf));
    EXPECT_NE(qbhost::ErrorTextUtf8(err::kBadPageTree).find("page tree"), std::string::npos);
}

// A save of a repaired tree writes a tree that qpdf reads without complaint.
TEST(HostPageTree, RepairedTreeIsSavedWhole) {
    TempDir dir;
    std::string in = dir.file("loop.pdf"), out = dir.file("saved.pdf");
    WriteFile(in, KidNamesItsOwnNode());
    PDDoc doc = Open(in);
    Save(doc, kSaveFull, out.c_str());
    HostTables().model.docClose(doc);
    EXPECT_EQ(RunQpdf({"--check", out}), 0);
    EXPECT_EQ(OpenAndCount(out, false).pages, 1);
}

// The depth of a tree costs no call stack: a thread with a small stack opens a tree 20,000 nodes
// deep, which a walk of one call per level would overflow.
TEST(HostPageTree, DeepTreeNeedsNoDeepStack) {
    TempDir dir;
    std::string path = dir.file("deep.pdf");
    WriteFile(path, DeepChain(20000));
    HostTables();
    struct Job {
        std::string path;
        Opened opened;
    } job{path, {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    auto run = [](void* data) -> void* {
        auto* j = static_cast<Job*>(data);
        j->opened = OpenAndCount(j->path, true);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.opened.code, kErrNone);
    EXPECT_EQ(job.opened.pages, 1);
}

// qpdf's own test files of these shapes (skipped without the test data).
TEST(HostPageTree, QpdfTestFilesOpenWithOnePage) {
    const char* root = std::getenv("QB_TESTDATA");
    std::filesystem::path dir = root ? std::filesystem::path(root) / "qpdf-pdfs" : "";
    if (!root || !std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no test data";
    for (const char* name : {"pages-loop.pdf", "deep-pages.pdf"}) {
        Opened opened = OpenAndCount((dir / name).string(), true);
        EXPECT_EQ(opened.code, kErrNone) << name;
        EXPECT_EQ(opened.pages, 1) << name;
    }
}

} // namespace
