// The host's visible window on a virtual display: pages drawn as the host renders them, paging,
// menus run from the menu bar by keyboard, an alert dialog making the viewer modal, items'
// enabled tests asked as their menu opens, the print dialog of the viewer operation, and tabs
// following 2090 and 2091.
#include "host_session.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using qbe2e::HostSession;
using qbkit::RunProcess;
using namespace std::chrono_literals;

// Polls `done` every 50 ms for up to `seconds`; true once it holds.
bool Eventually(const std::function<bool()>& done, int seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// An 8-bit RGB picture read from binary PPM.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
    unsigned char at(int x, int y, int channel) const {
        return static_cast<unsigned char>(
            rgb[(static_cast<std::size_t>(y) * width + x) * 3 + channel]);
    }
    // True for the grey the page area is painted with around the pages.
    bool isGap(int x, int y) const {
        for (int c = 0; c < 3; ++c)
            if (std::abs(at(x, y, c) - 128) > 3)
                return false;
        return true;
    }
};

Picture ReadPpm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    Picture p;
    in >> magic >> p.width >> p.height >> maxValue;
    in.get();
    std::size_t size = static_cast<std::size_t>(p.width) * p.height * 3;
    if (magic != "P6" || maxValue != 255 || !in || bytes.size() - in.tellg() < size)
        return Picture{};
    p.rgb = bytes.substr(static_cast<std::size_t>(in.tellg()), size);
    return p;
}

// A 400 x 200 point page of flat colours with straight and slanted edges, drawn as vectors:
// nothing a renderer would smooth apart from the edges' antialiasing.
void MakeDrawingPdf(const std::string& path) {
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox",
                    QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 400, 200)));
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(&pdf, "0.9 0.9 0.9 rg 0 0 400 200 re f\n"
                                                      "1 0 0 rg 40 40 80 120 re f\n"
                                                      "0 0 0.5 rg 200 20 m 380 20 l "
                                                      "290 180 l f\n"
                                                      "0 0.6 0 rg 140 150 40 30 re f\n"
                                                      "0 0 0 RG 2 w 10 10 m 390 190 l S\n"));
    pdf.addPage(pdf.makeIndirectObject(page), false);
    QPDFWriter writer(pdf, path.c_str());
    writer.write();
}

// Mean absolute difference per channel (0-255) between `small` and the part of `big` at x, y of
// width w and height h, scaled to `small`'s size by taking the nearest pixel.
double MeanDifference(const Picture& small, const Picture& big, int x, int y, int w, int h) {
    if (small.width == 0 || small.height == 0)
        return 255;
    double total = 0;
    for (int j = 0; j < small.height; ++j) {
        int by = y + std::min(h - 1, static_cast<int>((j + 0.5) * h / small.height));
        for (int i = 0; i < small.width; ++i) {
            int bx = x + std::min(w - 1, static_cast<int>((i + 0.5) * w / small.width));
            for (int c = 0; c < 3; ++c)
                total += std::abs(small.at(i, j, c) - big.at(bx, by, c));
        }
    }
    return total / (3.0 * small.width * small.height);
}

constexpr const char* kTitle = "^Quillboard PDF Host$";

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
    Picture screenshot() const {
        return ReadPpm(
            RunProcess({"import", "-display", name(), "-window", "root", "-depth", "8", "ppm:-"})
                .out);
    }
    qbkit::ProcessResult xdotool(std::vector<std::string> args) const {
        args.insert(args.begin(), "xdotool");
        return RunProcess(args, {"DISPLAY=" + name()});
    }
    // The visible windows whose name matches the regular expression, newest last.
    std::vector<std::string> windows(const std::string& name) const {
        std::istringstream ids(xdotool({"search", "--onlyvisible", "--name", name}).out);
        std::vector<std::string> found;
        for (std::string id; std::getline(ids, id);)
            found.push_back(id);
        return found;
    }
    // Keys typed into the main window once it is on the screen (keys sent before are lost).
    int typeIntoMainWindow(const std::vector<std::string>& keys) const {
        std::vector<std::string> args = {"search", "--sync",      "--onlyvisible", "--name",
                                         kTitle,   "windowfocus", "--sync",        "key"};
        args.insert(args.end(), keys.begin(), keys.end());
        return xdotool(args).status;
    }
    // Walks the menu bar by keyboard, step by step: each step's keys, then a wait until that
    // many menus are open (0: no wait). A submenu opens only once the keys before it are
    // handled; typed all at once, two items of one submenu can be selected before GTK 3's
    // accessibility code catches up, and that code then aborts the program.
    struct MenuStep {
        std::vector<std::string> keys;
        std::size_t menusOpen;
    };
    bool walkMenus(const std::vector<MenuStep>& steps) const {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const MenuStep& step = steps[i];
            int status = i == 0 ? typeIntoMainWindow(step.keys) : [&] {
                std::vector<std::string> args = {"key"};
                args.insert(args.end(), step.keys.begin(), step.keys.end());
                return xdotool(args).status;
            }();
            // Open menus are popup windows named after the program.
            if (status != 0 || (step.menusOpen != 0 && !Eventually([&] {
                                    return windows("^qbhost$").size() == step.menusOpen;
                                })))
                return false;
        }
        return true;
    }

private:
    int number_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Inside the first page of the window's only tab, at the window's default place and size.
constexpr int kPageX = 450, kPageY = 400;
// Inside the first page when the page is wide (400 x 200 points) and fits the width.
constexpr int kWidePageX = 450, kWidePageY = 300;
constexpr const char* kRed = "#FF0000";
constexpr const char* kBlue = "#0000FF";
constexpr const char* kLime = "#00FF00";

// Help > About Plug-Ins > Korv Plugins... > the plug-in's About item, as a user reaches it by
// keyboard: F10 opens the menu bar at File and Left wraps round to Help.
const std::vector<VirtualDisplay::MenuStep> kPluginAboutKeys = {
    {{"F10", "Left", "Down"}, 2}, {{"Right"}, 3}, {{"Right", "Return"}, 0}};

class E2eWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready()) << "Xvfb did not start";
        Start({"QB_PRINT_TO_FILE=" + printed()}, {});
        ASSERT_EQ(host->problem(), "");
        ASSERT_EQ(
            RunProcess({"convert", "-size", "200x260", "xc:red", "xc:blue", host->file("two.tif")})
                .status,
            0);
        ASSERT_EQ(
            RunProcess({"convert", "-size", "200x260", "xc:lime", host->file("green.png")}).status,
            0);
    }
    void Start(std::vector<std::string> env, const std::vector<std::string>& args) {
        env.push_back("DISPLAY=" + display.name());
        std::vector<std::string> hostArgs = {"--window"};
        hostArgs.insert(hostArgs.end(), args.begin(), args.end());
        host = std::make_unique<HostSession>(env, hostArgs);
    }
    std::string printed() const { return dir.file("printed.pdf"); }
    // Waits for `count` visible windows of the host's title (the main window and its dialogs).
    bool waitWindows(std::size_t count) {
        return Eventually([&] { return display.windows(kTitle).size() == count; });
    }
    // Answers the newest dialog of the host's title with its default button.
    void closeDialog() {
        std::vector<std::string> open = display.windows(kTitle);
        ASSERT_GE(open.size(), 2u);
        display.xdotool({"windowfocus", "--sync", open.back(), "key", "Return"});
        ASSERT_TRUE(waitWindows(1)) << "the dialog stayed open";
    }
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

TEST_F(E2eWindow, ThePageIsDrawnAsTheHostRendersIt) {
    std::string pdf = host->file("doc.pdf");
    MakeDrawingPdf(pdf);
    ASSERT_EQ(host->Ctl({"open", pdf}).status, 0);
    // The page's extent on the screen: from inside it out to the grey around the pages.
    Picture shot;
    int left = 0, top = 0, width = 0, height = 0;
    auto measure = [&] {
        shot = display.screenshot();
        if (shot.width <= kWidePageX || shot.isGap(kWidePageX, kWidePageY))
            return false;
        int right = kWidePageX, bottom = kWidePageY;
        for (left = kWidePageX; left > 0 && !shot.isGap(left - 1, kWidePageY);)
            --left;
        while (right + 1 < shot.width && !shot.isGap(right + 1, kWidePageY))
            ++right;
        for (top = kWidePageY; top > 0 && !shot.isGap(kWidePageX, top - 1);)
            --top;
        while (bottom + 1 < shot.height && !shot.isGap(kWidePageX, bottom + 1))
            ++bottom;
        width = right - left + 1, height = bottom - top + 1;
        return true;
    };
    ASSERT_TRUE(Eventually(measure));
    EXPECT_NEAR(double(width) / height, 2.0, 0.02) << width << "x" << height;

    std::string png = host->file("page1.png");
    ASSERT_EQ(
        host->Call({"thumbnail", pdf, "1", std::to_string(width), std::to_string(height), png})
            .status,
        0);
    Picture drawn = ReadPpm(RunProcess({"convert", png, "-depth", "8", "ppm:-"}).out);
    ASSERT_GT(drawn.width, width * 98 / 100) << "1051 fits the box at a whole percent";
    // Both are MuPDF drawing the same vector page, at scales that differ by 1051's rounding to
    // a whole percent (under 0.5 %): flat areas match, edges land up to a pixel apart and their
    // antialiased pixels differ. That stays well under 2 per channel (0.5 here), while the page
    // drawn 2 pixels off, at another size, with red and blue swapped or not at all is 2.2, 5 or
    // more, 35 and 100 or more.
    constexpr double kTolerance = 2.0;
    EXPECT_LT(MeanDifference(drawn, shot, left, top, width, height), kTolerance);
    // The measure can fail: two pixels to the right is already out.
    EXPECT_GT(MeanDifference(drawn, shot, left + 2, top, width, height), kTolerance);
}

TEST_F(E2eWindow, AnAlertIsADialogAndKeepsTheViewerModalUntilClosed) {
    qbkit::MakePdf(host->file("one.pdf"), 1);
    ASSERT_TRUE(display.walkMenus(kPluginAboutKeys));
    ASSERT_TRUE(waitBusy(true));
    ASSERT_TRUE(waitWindows(2)) << "no alert dialog";
    qbkit::ProcessResult refused = host->Call({"1003", host->file("one.pdf")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("2211"), std::string::npos) << refused.err;
    closeDialog();
    EXPECT_TRUE(waitBusy(false));
    EXPECT_EQ(host->Call({"1003", host->file("one.pdf")}).out, "RET_OK\npages: 1\n");
    EXPECT_NE(host->Ctl({"alerts"}).out.find("note\t"), std::string::npos);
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

// The printer list of GTK's own print dialog offers "Print to File" (there is no other printer
// here); Down selects it and Return prints into output.pdf in the host's folder.
TEST_F(E2eWindow, ThePrintDialogPrintsToAFile) {
    host.reset();
    Start({"HOME=" + dir.file("home")}, {});
    ASSERT_EQ(host->problem(), "");
    ASSERT_EQ(
        RunProcess({"convert", "-size", "200x260", "xc:red", "xc:blue", host->file("two.tif")})
            .status,
        0);
    ASSERT_EQ(host->Ctl({"window", "hide"}).status, 0);
    ASSERT_TRUE(Eventually([&] { return display.windows(kTitle).empty(); }));
    qbkit::ProcessResult r;
    std::thread print([&] { r = host->Call({"viewer-operation", host->file("two.tif")}); });
    bool dialog = Eventually([&] { return display.windows("^Print$").size() == 1; });
    EXPECT_TRUE(dialog) << "no print dialog";
    EXPECT_TRUE(Eventually([&] { return display.windows(kTitle).size() == 1; }))
        << "the hidden window is shown to print";
    if (dialog) {
        display.xdotool({"windowfocus", "--sync", display.windows("^Print$")[0], "key", "Down"});
        // Print stays greyed until GTK has the printer's details: press it again until it goes.
        EXPECT_TRUE(Eventually(
            [&] {
                display.xdotool({"key", "Return"});
                return Eventually([&] { return display.windows("^Print$").empty(); }, 2);
            },
            20));
    }
    print.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(host->Ctl({"window", "state"}).out, "hidden\n");
    std::string output = host->hostFolder() + "/output.pdf";
    ASSERT_TRUE(std::filesystem::exists(output));
    // One pixel of each page, drawn by poppler: red, then blue.
    for (int page : {1, 2}) {
        Picture p = ReadPpm(RunProcess({"pdftoppm", "-f", std::to_string(page), "-l",
                                        std::to_string(page), "-scale-to", "20", output})
                                .out);
        ASSERT_GT(p.width, 10) << page;
        int x = p.width / 2, y = p.height / 2;
        EXPECT_EQ(p.at(x, y, 0) > 200, page == 1) << page;
        EXPECT_EQ(p.at(x, y, 2) > 200, page == 2) << page;
    }
}

// A plug-in item whose enabled test follows a file: the test changes its answer without any
// change to the viewer's model, and End in the menu picks the last item that is enabled.
class E2eWindowMenus : public E2eWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(display.ready()) << "Xvfb did not start";
        // The test plug-in beside qbsupport: its items follow "Korv Plugins..." in the menu.
        std::string plugins = dir.file("plugins");
        std::filesystem::create_directory(plugins);
        for (const auto& entry : std::filesystem::directory_iterator(QB_PLUGIN_DIR))
            std::filesystem::create_symlink(entry.path(),
                                            plugins + "/" + entry.path().filename().string());
        std::filesystem::create_symlink(QB_TEST_PLUGIN, plugins + "/test.api");
        Start({"QBTEST_ENABLED_FILE=" + flag()}, {"--plugins", plugins});
        ASSERT_EQ(host->problem(), "");
    }
    std::string flag() const { return dir.file("enabled"); }
};

TEST_F(E2eWindowMenus, AnItemsEnabledTestIsAskedWhenItsMenuOpens) {
    // Help > About Plug-Ins: Korv Plugins..., Test Plug-in..., Throws (never enabled), If File.
    const std::vector<VirtualDisplay::MenuStep> lastEnabledItem = {
        {{"F10", "Left", "Down"}, 2}, {{"Right"}, 3}, {{"End", "Return"}, 0}};
    struct Case {
        bool flag;
        const char* ran;
    } cases[] = {
        {false, "About Test Plug-in"}, {true, "If-file item ran"}, {false, "About Test Plug-in"}};
    for (const Case& c : cases) {
        if (c.flag)
            qbkit::WriteFile(flag(), "");
        else
            std::filesystem::remove(flag());
        ASSERT_TRUE(display.walkMenus(lastEnabledItem));
        ASSERT_TRUE(waitWindows(2)) << "no alert dialog, flag " << c.flag;
        closeDialog();
        EXPECT_EQ(host->Ctl({"alerts"}).out, std::string("note\t") + c.ran + "\n")
            << "flag " << c.flag;
    }
}

} // namespace
