// Page drawing: the table's versions, bad arguments, cancelling, and hostile files.
#include "render_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace qbapi;
using namespace qbrender;

// Maps user space to device space at one pixel per point (0x10000 is 1.0 in 16.16 fixed point),
// flips y and shifts it by 100 pixels, so user (5, 90) lands at device (5, 10) of a 100-pixel-high
// target.
const ASFixedMatrix kIdentityDown{0x10000, 0, 0, -0x10000, 0, 100 * 0x10000};

// Asking without a version gets the same table start as the version-five table, and that table's
// docOpen is the model table's; a request for 0x70000 gets null.
TEST(PageDrawTable, VersionFiveRequestsGetTheSameTableStart) {
    const Host& h = HostTables();
    EXPECT_EQ(qbapi::getTable<PDModelTable>(h.core), &h.draw.v5);
    EXPECT_EQ(h.draw.v5.docOpen, h.model.docOpen);
    EXPECT_EQ(qbapi::getTable<PDModelTable>(h.core, 0x70000), nullptr);
}

// Each call uses guarded to turn the host error the drawing raises into a code, so the test can
// compare codes instead of catching them.
TEST(PageDrawTable, BadArgumentsRaiseHostErrors) {
    TempDir dir;
    std::string pdf = dir.file("two.pdf");
    WritePdf(pdf, {{"0 0 100 100", "", 0, "0 g 0 0 10 10 re f"},
                   {"0 0 100 100", "", 0, "0 g 0 0 10 10 re f"}});
    const Host& h = HostTables();
    PDDoc doc = Open(pdf);
    PDPage page = h.model.docAcquirePage(doc, 1);
    Target target(100, 100, 0x5A);
    auto draw = [&](PDPage p, HDC dc, const ASFixedMatrix* m) {
        return guarded([&] {
            h.draw.pageDrawContentsToWindow(p, nullptr, dc, false, m, nullptr, nullptr, nullptr);
        });
    };
    // Each of these three calls leaves out exactly one of the window target, the matrix and the
    // page.
    EXPECT_EQ(draw(page, nullptr, &kIdentityDown), err::kBadParameter);
    EXPECT_EQ(draw(page, target.dc, nullptr), err::kBadParameter);
    EXPECT_EQ(draw(nullptr, target.dc, &kIdentityDown), err::kBadParameter);
    // A page that left its document can no longer be drawn.
    h.model.docDeletePages(doc, 1, 1);
    // Page index 1 was deleted, so the still-held page no longer belongs to the document; the
    // failed draw also leaves the 0x5A fill at (50, 50) untouched.
    EXPECT_EQ(draw(page, target.dc, &kIdentityDown), err::kPageOutOfRange);
    EXPECT_EQ(target.picture().at(50, 50)[0], 0x5A);
    h.model.pageRelease(page);
    h.model.docClose(doc);
}

TEST(PageDrawTable, CancelBeforeDrawingLeavesTheTargetAlone) {
    TempDir dir;
    std::string pdf = dir.file("page.pdf");
    WritePdf(pdf, {{"0 0 100 100", "", 0, "0 g 0 0 10 10 re f"}});
    const Host& h = HostTables();
    PDDoc doc = Open(pdf);
    PDPage page = h.model.docAcquirePage(doc, 0);
    Target target(100, 100, 0x5A);
    int asked = 0;
    // The counter goes up on every call and the callback returns true from the first one, so
    // drawing stops at the first check; asked == 1 shows it was asked exactly once.
    auto cancel = [](void* data) -> ASBool { return ++*static_cast<int*>(data) > 0; };
    h.draw.pageDrawContentsToWindow(page, nullptr, target.dc, false, &kIdentityDown, nullptr,
                                    cancel, &asked);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(target.picture().at(50, 50)[0], 0x5A);
    h.model.pageRelease(page);
    h.model.docClose(doc);
}

// qpdf's own test files: every first page either draws or fails with a host error; any crash
// or sanitizer report fails the test.
TEST(PageDrawHostile, QpdfTestFilesDrawOrFailCleanly) {
    const char* root = std::getenv("QB_TESTDATA");
    std::filesystem::path folder = root ? std::filesystem::path(root) / "qpdf-pdfs" : "";
    // The test is skipped when QB_TESTDATA is unset or has no qpdf-pdfs folder.
    if (!root || !std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no test data";
    const Host& h = HostTables();
    int drawn = 0, files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Only .pdf files of at most 2,000,000 bytes are tried.
        if (entry.path().extension() != ".pdf" || entry.file_size() > 2'000'000)
            continue;
        ++files;
        PDDoc doc = nullptr;
        PDPage page = nullptr;
        Target target(64, 64, 0);
        // 0x1000 is 1/16 in fixed point, so a 1024-point page fits the 64-pixel target, with y
        // flipped and shifted by 64 rows.
        ASFixedMatrix m{0x1000, 0, 0, -0x1000, 0, 64 * 0x10000};
        ErrorCode code = guarded([&] {
            doc = Open(entry.path().string());
            if (h.model.docGetNumPages(doc) < 1)
                return;
            page = h.model.docAcquirePage(doc, 0);
            h.draw.pageDrawContentsToWindow(page, nullptr, target.dc, false, &m, nullptr, nullptr,
                                            nullptr);
            ++drawn;
        });
        (void)code;
        // Open or docAcquirePage may raise before they return, so only what was actually obtained
        // is released.
        if (page)
            h.model.pageRelease(page);
        if (doc)
            h.model.docClose(doc);
    }
    // At least 101 files must have been found, and more than half of them must have drawn.
    EXPECT_GT(files, 100);
    EXPECT_GT(drawn, files / 2);
}

} // namespace
