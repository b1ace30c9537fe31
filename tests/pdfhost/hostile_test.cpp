// Every PDF of another project's test suite either opens and answers, or fails with a code.
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace qbapi;
using namespace qbtest;

// Skips unless QB_TESTDATA names a folder with a qpdf-pdfs subfolder. Each .pdf is opened with
// repair, its first pages are queried and its Title is read and converted, all inside one guarded
// call.
TEST(HostHostileInputs, QpdfTestSuiteFilesOpenOrFailCleanly) {
    const char* root = std::getenv("QB_TESTDATA");
    std::filesystem::path dir = root ? std::filesystem::path(root) / "qpdf-pdfs" : "";
    if (!root || !std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no test data";
    const Host& h = HostTables();
    int opened = 0, failed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".pdf")
            continue;
        PDDoc doc = nullptr;
        ErrorCode code = CodeOf([&] {
            doc = Open(entry.path().string());
            ASInt32 count = h.model.docGetNumPages(doc);
            // i < 3 caps the pages touched per file.
            for (ASInt32 i = 0; i < count && i < 3; ++i) {
                PDPage page = h.model.docAcquirePage(doc, i);
                ASFixedRect crop{};
                h.model.pageGetCropBox(page, &crop);
                h.model.pageGetRotate(page);
                h.model.pageRelease(page);
            }
            char title[513] = {};
            char host[513] = {};
            ASInt32 n = h.model.docGetInfo(doc, "Title", title, 512);
            h.model.xlateToHost(title, n, host, 512);
        });
        // doc stays null if Open raised; a document opened before a later step raised is still
        // closed here.
        if (doc)
            h.model.docClose(doc);
        if (code == 0) {
            ++opened;
        } else {
            ++failed;
            // A failure must carry a code from a specific error system, not General.
            EXPECT_NE(errorSystem(code), ErrorSystem::General) << entry.path() << std::hex << code;
        }
    }
    // More than 400 files must open and at least one must fail.
    EXPECT_GT(opened, 400);
    EXPECT_GT(failed, 0);
}
