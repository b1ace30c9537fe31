// A host busy with a long import: qbhost ctl still answers, and SIGTERM cancels the import and
// ends the host without leaving the output behind.
#include "background_call.h"
#include "host_session.h"
#include "import_fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

using qbe2e::HostSession;

namespace {

// qbcall --progress import, in the background; its progress lines say when the import runs.
importtest::Child StartImport(const HostSession& host, const std::string& tif,
                              const std::string& pdf) {
    return importtest::Child(
        {QB_QBCALL, "--runtime-dir", host.runtimeDir(), "--progress", "import", tif, pdf},
        "/dev/null");
}

class BusyHost : public ::testing::Test {
protected:
    // Sixty A4 pages in strips, each decoded and encoded again: an import that runs long after
    // its first progress line even in a fast build.
    static void SetUpTestSuite() {
        importtest::Page page = importtest::TextPage(2480, 3508, 300);
        page.rowsPerStrip = 64;
        scratch_ = new qbkit::TempDir();
        written_ = importtest::WriteTiff(tif(), std::vector<importtest::Page>(60, page));
    }
    static void TearDownTestSuite() {
        delete scratch_;
        scratch_ = nullptr;
    }
    static std::string tif() { return scratch_->file("pages.tif"); }

    void SetUp() override {
        ASSERT_TRUE(written_);
        ASSERT_EQ(host.problem(), "");
    }

    static qbkit::TempDir* scratch_;
    static bool written_;
    HostSession host;
    std::string pdf = host.file("out.pdf");
};

qbkit::TempDir* BusyHost::scratch_ = nullptr;
bool BusyHost::written_ = false;

TEST_F(BusyHost, ControlAnswersWhileAnImportRuns) {
    importtest::Child import = StartImport(host, tif(), pdf);
    ASSERT_TRUE(import.WaitForProgress(1));
    qbkit::ProcessResult ping = host.Ctl({"ping"});
    EXPECT_EQ(ping.status, 0) << ping.err;
    EXPECT_EQ(ping.out, "pong\n");
    qbkit::ProcessResult plugins = host.Ctl({"plugins"});
    EXPECT_NE(plugins.out.find("qbsupport.api"), std::string::npos) << plugins.err;
    EXPECT_TRUE(import.Running()) << "the import ended before the control verbs were answered";
    // Ctrl-C of qbcall cancels the import; the host then serves its main window's verbs again.
    import.Signal(SIGINT);
    EXPECT_EQ(import.Wait(), 1);
    EXPECT_EQ(host.Ctl({"menus"}).status, 0);
}

TEST_F(BusyHost, SigtermCancelsTheImportAndEndsTheHost) {
    pid_t hostPid = host.pid();
    ASSERT_GT(hostPid, 0);
    importtest::Child import = StartImport(host, tif(), pdf);
    ASSERT_TRUE(import.WaitForProgress(1));
    ASSERT_EQ(::kill(hostPid, SIGTERM), 0);
    // Quit finds the host gone and collects its status; it kills a host still running after
    // ten seconds and answers -1.
    int importStatus = import.Wait();
    EXPECT_EQ(host.Quit(), 0);
    EXPECT_NE(importStatus, 0);
    EXPECT_NE(importStatus, -1);
    EXPECT_FALSE(std::filesystem::exists(pdf));
}

} // namespace
