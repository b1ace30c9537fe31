// The host's visible window on a virtual display: pages drawn, paging, an alert dialog making
// the viewer modal, the print dialog of the viewer operation, and tabs following 2090 and 2091.
#include "host_session.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using qbe2e::HostSession;
using qbkit::RunProcess;
using namespace std::chrono_literals;

// A private X server for one test.
class VirtualDisplay {
public:
    VirtualDisplay() : number_(200 + ::getpid() % 500) {
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number_);
        std::filesystem::remove(socket);
        pid_ = ::fork();
        if (pid_ == 0) {
            std::string display = ":" + std::to_string(number_);
            ::execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(50ms);
        ready_ = std::filesystem::exists(socket);
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    std::string name() const { return ":" + std::to_string(number_); }

    // The colour of one screen pixel as #RRGGBB.
    std::string pixel(int x, int y) const {
        qbkit::ProcessResult r =
            RunProcess({"import", "-display", name(), "-window", "root", "-depth", "8", "-crop",
                        "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"});
        // "0,0: (65535,0,0)  #FF0000  red" after a comment line.
        std::size_t hash = r.out.find(" #");
        return hash == std::string::npos ? "(" + r.err + ")" : r.out.substr(hash + 1, 7);
    }
    // Waits up to 10 s for the pixel to turn `colour`; the colour it has at the end.
    std::string waitForPixel(int x, int y, const std::string& colour) const {
        std::string seen;
        for (int i = 0; i < 100 && (seen = pixel(x, y)) != colour; ++i)
            std::this_thread::sleep_for(100ms);
        return seen;
    }
    qbkit::ProcessResult xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return RunProcess(args, {"DISPLAY=" + name()});
    }

private:
    int number_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Inside the first page of the window's only tab, at the window's default place and size.
constexpr int kPageX = 450, kPageY = 400;
constexpr const char* kRed = "#FF0000";
constexpr const char* kBlue = "#0000FF";
constexpr const char* kLime = "#00FF00";

class E2eWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready()) << "Xvfb did not start";
        host = std::make_unique<HostSession>(
            std::vector<std::string>{"DISPLAY=" + display.name(), "QB_PRINT_TO_FILE=" + printed()},
            std::vector<std::string>{"--window"});
        ASSERT_EQ(host->problem(), "");
        ASSERT_EQ(
            RunProcess({"convert", "-size", "200x260", "xc:red", "xc:blue", host->file("two.tif")})
                .status,
            0);
        ASSERT_EQ(
            RunProcess({"convert", "-size", "200x260", "xc:lime", host->file("green.png")}).status,
            0);
    }
    std::string printed() const { return dir.file("printed.pdf"); }
    bool waitBusy(bool busy) {
        for (int i = 0; i < 100; ++i) {
            if (host->Call({"busy"}).out == (busy ? "1\n" : "0\n"))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    qbkit::TempDir dir;
    VirtualDisplay display;
    std::unique_ptr<HostSession> host;
};

TEST_F(E2eWindow, ShowsTheOpenedDocumentAndPagesDown) {
    ASSERT_EQ(host->Ctl({"open", host->file("two.tif")}).status, 0);
    EXPECT_EQ(display.waitForPixel(kPageX, kPageY, kRed), kRed);
    ASSERT_EQ(display
                  .xdotool({"search", "--sync", "--name", "Quillboard PDF Host", "windowfocus",
                            "--sync", "key", "Next"})
                  .status,
              0);
    EXPECT_EQ(display.waitForPixel(kPageX, kPageY, kBlue), kBlue);
}

TEST_F(E2eWindow, AnAlertIsADialogAndKeepsTheViewerModalUntilClosed) {
    qbkit::ProcessResult menu;
    std::thread about([&] { menu = host->Ctl({"menu", "KORV:Farcast_About"}); });
    ASSERT_TRUE(waitBusy(true));
    qbkit::MakePdf(host->file("one.pdf"), 1);
    qbkit::ProcessResult refused = host->Call({"1003", host->file("one.pdf")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("2211"), std::string::npos) << refused.err;
    // The dialog is the newest window of that title.
    qbkit::ProcessResult windows =
        display.xdotool({"search", "--sync", "--name", "Quillboard PDF Host"});
    std::string dialog = windows.out.substr(windows.out.rfind('\n', windows.out.size() - 2) + 1);
    dialog.pop_back();
    display.xdotool({"windowfocus", "--sync", dialog});
    display.xdotool({"key", "Return"});
    about.join();
    EXPECT_EQ(menu.status, 0) << menu.out << menu.err << windows.out;
    EXPECT_TRUE(waitBusy(false));
    EXPECT_EQ(host->Call({"1003", host->file("one.pdf")}).out, "RET_OK\npages: 1\n");
}

TEST_F(E2eWindow, TheViewerOperationPrintsAndLeavesAHiddenWindowHidden) {
    ASSERT_EQ(host->Ctl({"window", "hide"}).status, 0);
    qbkit::ProcessResult r = host->Call({"viewer-operation", host->file("two.tif")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(host->Ctl({"prints"}).out, "1\t" + host->file("two.tif") + "\twindow shown\n");
    EXPECT_EQ(host->Ctl({"window", "state"}).out, "hidden\n");
    qbkit::ProcessResult info = RunProcess({"pdfinfo", printed()});
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out << info.err;
}

TEST_F(E2eWindow, OpenForUserAddsATabAndSaveActiveClosesIt) {
    ASSERT_EQ(host->Ctl({"open", host->file("two.tif")}).status, 0);
    ASSERT_EQ(display.waitForPixel(kPageX, kPageY, kRed), kRed);
    ASSERT_EQ(host->Call({"open-for-user", host->file("green.png"), "--wait"}).status, 0);
    EXPECT_EQ(display.waitForPixel(kPageX, kPageY, kLime), kLime);
    ASSERT_EQ(host->Call({"save-active", host->file("taken.pdf")}).status, 0);
    EXPECT_EQ(display.waitForPixel(kPageX, kPageY, kRed), kRed) << "the first tab again";
    EXPECT_TRUE(std::filesystem::exists(host->file("taken.pdf")));
}

} // namespace
