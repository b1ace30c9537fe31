// Documents kept open between calls: a caller always sees the file as it is on disk now, and
// never what an earlier caller did to the document without saving it.
#include "fixtures.h"

#include "model/document_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

using namespace qbapi;
using namespace qbtest;
using qbhost::Documents;

namespace {

const PDModelTable& Model() {
    return HostTables().model;
}

// Page count and first page's rotation as a fresh caller sees them; a negative count is the
// error code of the open.
struct Seen {
    ASInt32 pages = 0;
    ASInt32 rotate = 0;
};
Seen Look(const std::string& path) {
    Seen seen;
    PDDoc doc = nullptr;
    ErrorCode code = CodeOf([&] {
        doc = Open(path);
        seen.pages = Model().docGetNumPages(doc);
        PDPage page = Model().docAcquirePage(doc, 0);
        seen.rotate = Model().pageGetRotate(page);
        Model().pageRelease(page);
    });
    if (doc)
        Model().docClose(doc);
    if (code != 0)
        seen.pages = -static_cast<ASInt32>(code);
    return seen;
}

class DocumentCache : public ::testing::Test {
protected:
    void SetUp() override {
        Documents().clear();
        MakePdf(path, Pages(3));
    }
    void TearDown() override {
        Documents().clear();
        Documents().setLimits(qbhost::DocumentCacheLimits{});
    }
    // Another PDF of pages pages, padded after its end to exactly the size of path's file.
    std::string SameSizeAs(int pages) {
        std::string other = dir.file("other.pdf");
        MakePdf(other, Pages(pages));
        std::string bytes = ReadFile(other), old = ReadFile(path);
        EXPECT_LE(bytes.size(), old.size());
        bytes.resize(old.size(), '\n');
        return bytes;
    }
    TempDir dir;
    std::string path = dir.file("doc.pdf");
};

} // namespace

TEST_F(DocumentCache, ClosedDocumentIsKeptAndHandedOutOnce) {
    EXPECT_EQ(Look(path).pages, 3);
    EXPECT_EQ(Documents().count(), 1u);
    PDDoc first = Open(path);
    EXPECT_EQ(Documents().count(), 0u); // taken: a second caller opens the file itself
    PDDoc second = Open(path);
    EXPECT_EQ(Model().docGetNumPages(second), 3);
    Model().docClose(second);
    Model().docClose(first);
    EXPECT_EQ(Documents().count(), 2u);
}

// Rewritten in place or replaced by a rename, with the same size and the old modification time:
// the change time and the inode still tell.
TEST_F(DocumentCache, FileReplacedWithSameSizeIsReadAnew) {
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced by rename");
        MakePdf(path, Pages(3));
        ASSERT_EQ(Look(path).pages, 3);
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        std::string bytes = SameSizeAs(2);
        if (inPlace) {
            WriteFile(path, bytes);
        } else {
            WriteFile(dir.file("new.pdf"), bytes);
            ASSERT_EQ(std::rename(dir.file("new.pdf").c_str(), path.c_str()), 0);
        }
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        ASSERT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(Look(path).pages, 2);
    }
}

// A document whose file changed while it was open is closed for good, not kept.
TEST_F(DocumentCache, DocumentOfAFileChangedMeanwhileIsNotKept) {
    PDDoc doc = Open(path);
    MakePdf(path, Pages(2));
    Model().docClose(doc);
    EXPECT_EQ(Documents().count(), 0u);
    EXPECT_EQ(Look(path).pages, 2);
    EXPECT_EQ(Documents().count(), 1u);
}

TEST_F(DocumentCache, DeletedFileGivesTheOpenError) {
    ASSERT_EQ(Look(path).pages, 3);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_EQ(Look(dir.file("never.pdf")).pages, -static_cast<ASInt32>(err::kFileNotFound));
    EXPECT_EQ(Look(path).pages, -static_cast<ASInt32>(err::kFileNotFound));
    EXPECT_EQ(Documents().count(), 0u);
}

TEST_F(DocumentCache, SavedFileIsReadAsWritten) {
    ASSERT_EQ(Look(path).pages, 3);
    PDDoc doc = Open(path);
    Model().docDeletePages(doc, 0, 0);
    Save(doc, kSaveFull);
    Model().docClose(doc);
    EXPECT_EQ(Look(path).pages, 2);

    // Another document saved over the file: its pages are what the next caller gets.
    std::string other = dir.file("five.pdf");
    MakePdf(other, Pages(5));
    doc = Open(other);
    Save(doc, kSaveFull, path.c_str());
    Model().docClose(doc);
    EXPECT_EQ(Look(path).pages, 5);
    EXPECT_EQ(Look(other).pages, 5);
}

// What a caller changes and closes without saving is never seen by the next one, whichever way
// it changed the document.
TEST_F(DocumentCache, AbandonedEditsAreNotSeen) {
    struct Case {
        const char* name;
        void (*edit)(PDDoc doc);
    } cases[] = {
        {"rotation",
         [](PDDoc doc) {
             PDPage page = Model().docAcquirePage(doc, 0);
             Model().pageSetRotate(page, 90);
             Model().pageRelease(page);
         }},
        {"page deleted", [](PDDoc doc) { Model().docDeletePages(doc, 0, 0); }},
        {"Cos change, modified flag cleared",
         [](PDDoc doc) {
             const CosTable& c = HostTables().cos;
             PDPage page = Model().docAcquirePage(doc, 0);
             CosObj dict = Model().pageGetCosObj(page);
             CosDoc cosDoc = Model().docGetCosDoc(doc);
             c.dictPut(dict, HostTables().core.atomFromString("Rotate"),
                       c.newInteger(cosDoc, false, 180));
             Model().pageRelease(page);
             Model().docSetModified(doc, false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Look(path).pages, 3); // kept
        PDDoc doc = Open(path);
        c.edit(doc);
        Model().docClose(doc);
        Seen seen = Look(path);
        EXPECT_EQ(seen.pages, 3);
        EXPECT_EQ(seen.rotate, 0);
    }
}

// Many different files in a row: the cache's own count and byte sum stay within its limits.
TEST_F(DocumentCache, StaysWithinItsLimits) {
    std::size_t one = qbhost::EstimatedCost(qb::FileIdentity{}, 1);
    struct Limits {
        std::size_t documents, bytes, atMost;
    } rows[] = {
        {3, std::size_t(1) << 30, 3}, // the count limits
        {100, one * 5 / 2, 2},        // the bytes limit
        {100, one / 2, 0},            // a document over the limit on its own is not kept
    };
    for (const Limits& row : rows) {
        Documents().clear();
        Documents().setLimits({row.documents, row.bytes, std::chrono::seconds(60)});
        for (int i = 0; i < 8; ++i) {
            std::string file = dir.file("many" + std::to_string(i) + ".pdf");
            MakePdf(file, Pages(1));
            ASSERT_EQ(Look(file).pages, 1);
            EXPECT_LE(Documents().count(), row.atMost);
            EXPECT_LE(Documents().bytes(), row.bytes);
        }
        EXPECT_EQ(Documents().count(), row.atMost);
        EXPECT_EQ(Documents().bytes(), row.atMost * one);
    }
}

TEST_F(DocumentCache, IdleDocumentsGo) {
    ASSERT_EQ(Look(path).pages, 3);
    auto now = qbhost::DocumentCache::Clock::now();
    Documents().sweep(now);
    EXPECT_EQ(Documents().count(), 1u);
    Documents().sweep(now + Documents().limits().idle);
    EXPECT_EQ(Documents().count(), 0u);
    EXPECT_EQ(Documents().bytes(), 0u);
}
