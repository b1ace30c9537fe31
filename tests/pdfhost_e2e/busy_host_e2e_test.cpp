// A host busy with a long import: qbhost ctl still answers, and SIGTERM cancels the import and
// ends the host without leaving the output behind.
#include "host_session.h"
#include "import_fixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using qbe2e::HostSession;

namespace {

// qbcall --progress import, in the background; its progress lines say when the import runs.
class Import {
public:
    Import(const std::string& runtimeDir, const std::string& tif, const std::string& pdf) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 2);
            ::execl(QB_QBCALL, QB_QBCALL, "--runtime-dir", runtimeDir.c_str(), "--progress",
                    "import", tif.c_str(), pdf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        out_ = out[0];
    }
    ~Import() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0)
            ::close(out_);
    }
    // True once a "progress N" line with 0 < N < 100 has come (within 60 s).
    bool WaitUntilUnderWay() {
        std::string text;
        for (int idle = 0; idle < 600;) {
            pollfd fd{out_, POLLIN, 0};
            if (::poll(&fd, 1, 100) == 0) {
                ++idle;
                continue;
            }
            char buffer[4096];
            ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            text.append(buffer, static_cast<std::size_t>(n));
            std::size_t line = text.rfind("progress ");
            if (line != std::string::npos && text.find('\n', line) != std::string::npos) {
                int value = std::atoi(text.c_str() + line + 9);
                if (value > 0 && value < 100)
                    return true;
            }
        }
        return false;
    }
    bool Running() { return !ended_ && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // Exit status, or -1 when it did not end within 60 s.
    int Wait() {
        for (int i = 0; i < 600; ++i) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                ended_ = true;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            }
            ::usleep(100 * 1000);
        }
        return -1;
    }
    void Signal(int signal) { ::kill(pid_, signal); }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
};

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
    Import import(host.runtimeDir(), tif(), pdf);
    ASSERT_TRUE(import.WaitUntilUnderWay());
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
    Import import(host.runtimeDir(), tif(), pdf);
    ASSERT_TRUE(import.WaitUntilUnderWay());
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
