// Image import through the real qbhost with the built plug-in folder, driven by qbcall import:
// the pages, the progress lines, Ctrl-C, and the host's memory over many pages.
#include "background_call.h"
#include "host_session.h"
#include "import_fixtures.h"
#include "pdf_checks.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace importtest;
using qbe2e::HostSession;

namespace {

class ImportE2e : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.problem(), ""); }
    HostSession host;
    std::string tif = host.file("scan.tif");
    std::string pdf = host.file("scan.pdf");
};

TEST_F(ImportE2e, ThreeKindsOfPagesWithProgressLines) {
    ASSERT_TRUE(WriteTiff(
        tif, {TextPage(850, 1100, 100), GreyPage(425, 550, 50), ColourPage(320, 240, 100)}));
    qbkit::ProcessResult r = host.Call({"--progress", "import", tif, pdf});
    ASSERT_EQ(r.status, 0) << r.err;
    // qbcall samples the progress text; a fast import may show little more than its end.
    std::vector<int> values = ProgressLines(r.out);
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(values.back(), 100);
    EXPECT_NE(r.out.find(pdf), std::string::npos);

    EXPECT_EQ(PageSizes(pdf),
              (std::vector<std::string>{"612 x 792", "612 x 792", "230.4 x 172.8"}));
    std::vector<ListedImage> images = ListImages(pdf);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].encoding, "ccitt");
    EXPECT_EQ(images[1].colour, "index");
    EXPECT_EQ(images[2].encoding, "jpeg");
    std::string output;
    EXPECT_TRUE(QpdfChecksPass(pdf, &output)) << output;
}

TEST_F(ImportE2e, RelativePathsAreTheCallersAndFailuresSayNothingFalse) {
    ASSERT_TRUE(WriteTiff(tif, {GreyPage(40, 30, 100)}));
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(host.file(""));
    qbkit::ProcessResult ok = host.Call({"import", "scan.tif", "relative.pdf"});
    qbkit::ProcessResult missing = host.Call({"import", "missing.tif", "none.pdf"});
    std::filesystem::current_path(here);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_TRUE(std::filesystem::exists(host.file("relative.pdf")));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "qbcall: import failed: " + host.file("missing.tif") + ": no such file\n")
        << "no text of the request passes as a message";
    EXPECT_FALSE(std::filesystem::exists(host.file("none.pdf")));
    EXPECT_EQ(host.Call({"import", "only-one-argument"}).status, 3);
}

TEST_F(ImportE2e, CtrlCCancelsTheImportAndLeavesNoFile) {
    // Sixty pages, so that the signal lands long before the last one even in a fast build. In
    // strips, so that each page is decoded and encoded again: whole Group 4 strips are copied
    // as they are, too fast to interrupt.
    Page page = TextPage(2480, 3508, 300);
    page.rowsPerStrip = 64;
    std::vector<Page> pages(60, page);
    ASSERT_TRUE(WriteTiff(tif, pages));
    std::string err = host.file("qbcall.err");
    Child call({QB_QBCALL, "--runtime-dir", host.runtimeDir(), "--progress", "import", tif, pdf},
               err);
    ASSERT_TRUE(call.WaitForProgress(2));
    // One keypress may arrive twice (the terminal's and a wrapper's), or the key be held down,
    // at any distance on a loaded machine: later ones land while the cancel is under way or
    // while qbcall reports its outcome, and neither may end it early.
    call.Signal(SIGINT);
    EXPECT_EQ(call.SignalUntilGone(SIGINT, 1), 1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_NE(qbkit::ReadFile(err).find("import cancelled"), std::string::npos)
        << qbkit::ReadFile(err);
    // The host serves the next request as before.
    ASSERT_TRUE(WriteTiff(host.file("small.tif"), {GreyPage(20, 20, 100)}));
    EXPECT_EQ(host.Call({"import", host.file("small.tif"), pdf}).status, 0);
}

} // namespace

// Memory stays at about one page: the host's peak for fifty A4 pages within 1.5 times its
// peak for one. Each count runs in a host of its own.
TEST(ImportMemory, FiftyPagesPeakNearOnePage) {
    // Freed pages must not pile up in a sanitizer's quarantine, which would count as resident.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string options =
        std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "quarantine_size_mb=1";
    ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    long peaks[2] = {0, 0};
    const int counts[2] = {1, 50};
    for (int run = 0; run < 2; ++run) {
        HostSession host;
        ASSERT_EQ(host.problem(), "");
        std::string tif = host.file("pages.tif");
        ASSERT_TRUE(WriteTiff(tif, std::vector<Page>(counts[run], TextPage(2480, 3508, 300))));
        qbkit::ProcessResult r = host.Call({"import", tif, host.file("pages.pdf")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ListImages(host.file("pages.pdf")).size(), static_cast<std::size_t>(counts[run]));
        ASSERT_GT(host.pid(), 0);
        peaks[run] = host.peakRssKb();
        ASSERT_GT(peaks[run], 0);
    }
    RecordProperty("peak_kb_1_page", std::to_string(peaks[0]));
    RecordProperty("peak_kb_50_pages", std::to_string(peaks[1]));
    EXPECT_LE(peaks[1] * 2, peaks[0] * 3)
        << peaks[0] << " kB for one page, " << peaks[1] << " kB for fifty";
}
