// The call channel and the dispatcher end to end: qbhost with the built plug-in, requests
// written byte for byte into the call area, and qbcall.
#include "host_session.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using qbe2e::HostSession;
using qbe2e::RawCall;

namespace {

// The argument bytes are passed as given, so a test chooses whether the last argument has its NUL.
std::string Request(const std::string& header, const std::string& args) {
    return header + std::string(1, '\0') + args;
}

class E2eChannel : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(host.problem(), ""); }
    HostSession host;
};

} // namespace

TEST_F(E2eChannel, TheExampleRequestOf1003) {
    // 27-character header, its NUL and a 12-byte argument block: size 40.
    std::string args = std::string("/no/such.pd") + '\0';
    ASSERT_EQ(args.size(), 12u);
    // The 0x5A fill marks every byte the host leaves unwritten.
    RawCall call = host.Raw(Request("ACROBAT-PLUGIN-CALL:40:1003", args), 4096, '\x5A');
    ASSERT_TRUE(call.answered);
    EXPECT_EQ(call.result, 1);
    // Result 1 means a reply was written: 37 characters of header plus NUL fill the 38-byte field.
    EXPECT_EQ(call.area.substr(0, 38), std::string("ACROBAT-PLUGIN-CALL:RET_OK:        12\0", 38));
    EXPECT_EQ(call.area.substr(38, 513), std::string(513, '\0')) << "page count 0, block cleared";
    EXPECT_EQ(call.area[38 + 513], '\x5A') << "nothing past the cleared block is written";
}

// Each header breaks one rule: size 0, command 0, no command, an extra field, a lowercase prefix,
// a size of 5000 beyond the 4096-byte area, and a size of 20, smaller than the header itself.
TEST_F(E2eChannel, MalformedHeadersAreRefusedWithoutAReply) {
    const char* headers[] = {
        "ACROBAT-PLUGIN-CALL:0:1003",  "ACROBAT-PLUGIN-CALL:40:0",
        "ACROBAT-PLUGIN-CALL:40",      "ACROBAT-PLUGIN-CALL:40:1003:9",
        "acrobat-plugin-call:40:1003", "ACROBAT-PLUGIN-CALL:5000:1003",
        "ACROBAT-PLUGIN-CALL:20:1003",
    };
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        std::string request = Request(header, "/no/such.pdf");
        RawCall call = host.Raw(request, 4096, '\x5A');
        ASSERT_TRUE(call.answered);
        EXPECT_EQ(call.result, 0);
        // The host returns 0 and leaves the request bytes as they were.
        EXPECT_EQ(call.area.substr(0, request.size()), request);
        EXPECT_EQ(call.area.find("RET_"), std::string::npos);
    }
    // An area too small for the reply header and a cleared reply.
    RawCall small = host.Raw(Request("ACROBAT-PLUGIN-CALL:40:1003", "/no/such.pd"), 550);
    EXPECT_EQ(small.result, 0);
    EXPECT_EQ(small.area.find("RET_"), std::string::npos);
}

// "::" between fields is read as a single ':'.
TEST_F(E2eChannel, DoubledColonsAreOneSeparator) {
    RawCall call = host.Raw(Request("ACROBAT-PLUGIN-CALL::42::1003", "/no/such.pd"));
    EXPECT_EQ(call.result, 1);
    EXPECT_EQ(call.area.substr(0, 38), std::string("ACROBAT-PLUGIN-CALL:RET_OK:        12\0", 38));
}

// The reply block is cleared before any command runs, so no request bytes read as a reply.
TEST_F(E2eChannel, UnknownCommandsFailWithAClearedReply) {
    // Each number here is expected to be unknown to the dispatcher.
    for (const char* number : {"1005", "2052", "2058", "2073", "2200", "2999"}) {
        SCOPED_TRACE(number);
        std::string header = std::string("ACROBAT-PLUGIN-CALL:33:") + number;
        RawCall call = host.Raw(Request(header, "/x"), 4096, '\x5A');
        EXPECT_EQ(call.result, 1);
        EXPECT_EQ(call.area.substr(0, 38),
                  std::string("ACROBAT-PLUGIN-CALL:RET_NG:         5\0", 38));
        EXPECT_EQ(call.area.substr(38, 513), std::string(513, '\0'));
        // Past the 38 + 513 bytes the fill is untouched.
        EXPECT_EQ(call.area.substr(38 + 513, 100), std::string(100, '\x5A'));
    }
    // qbcall turns RET_NG into exit status 1 while still printing the reply as JSON.
    qbkit::ProcessResult viaClient = host.Call({"--json", "2999", "x"});
    EXPECT_EQ(viaClient.status, 1) << viaClient.err;
    EXPECT_NE(viaClient.out.find("\"result\":\"RET_NG\""), std::string::npos) << viaClient.out;
    EXPECT_NE(viaClient.out.find("\"lastError\":0"), std::string::npos) << viaClient.out;
}

TEST_F(E2eChannel, WithoutAnAreaTheRequestIsRefusedAndTheNextOneServed) {
    // No call area exists while the message is sent; the host answers 0 instead of failing.
    RawCall none = host.Raw("", 0, '\0', false);
    ASSERT_TRUE(none.answered);
    EXPECT_EQ(none.result, 0);
    // The following request must be served normally, so the missing area left no state behind.
    qbkit::ProcessResult next = host.Call({"--json", "1003", "/no/such.pdf"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.out.find("\"result\":\"RET_OK\""), std::string::npos) << next.out;
    EXPECT_NE(next.out.find("\"pages\":0"), std::string::npos) << next.out;
}

TEST_F(E2eChannel, OtherMessages) {
    HWND mainWindow = qb::FindWindow("QbHostMainWindow", nullptr);
    ASSERT_NE(mainWindow, nullptr);
    qb::LRESULT result = 0;
    // wParam 1 asks for the main window, whose handle comes back as the result; qbcall prints the
    // same value.
    ASSERT_TRUE(host.Send(qbe2e::kMsgPluginCall, 1, &result));
    EXPECT_EQ(result, static_cast<qb::LRESULT>(qb::HwndToValue(mainWindow)));
    qbkit::ProcessResult main = host.Call({"main-window"});
    EXPECT_EQ(main.out, std::to_string(qb::HwndToValue(mainWindow)) + "\n");

    EXPECT_EQ(host.Call({"last-error"}).out, "0\n");
    EXPECT_EQ(host.Call({"busy"}).out, "0\n");
    // busy follows the host's modal state, set on and off through ctl.
    ASSERT_EQ(host.Ctl({"modal", "on"}).status, 0);
    EXPECT_EQ(host.Call({"busy"}).out, "1\n");
    ASSERT_EQ(host.Ctl({"modal", "off"}).status, 0);
    EXPECT_EQ(host.Call({"busy"}).out, "0\n");
    EXPECT_EQ(host.Call({"refresh-toolbar"}).status, 0);
}

TEST_F(E2eChannel, AboutBoxFromTheMenu) {
    EXPECT_EQ(host.Ctl({"plugins"}).out, "qbsupport.api\tBrix-QBSupport\tloaded\n");
    std::string menus = host.Ctl({"menus"}).out;
    EXPECT_NE(menus.find("item KORV:Korv_About \"Korv Plugins...\""), std::string::npos) << menus;
    // Choosing the about item through ctl raises a note alert, compared here as full text.
    ASSERT_EQ(host.Ctl({"menu", "KORV:Farcast_About"}).status, 0);
    EXPECT_EQ(host.Ctl({"alerts"}).out,
              "note\tQuillboard - Plugin Function Call Plugin\n\nVersion 1.2.0.4\n");
}

TEST_F(E2eChannel, TheHostQuitsCleanlyAfterRequests) {
    EXPECT_EQ(host.Call({"1003", "/no/such.pdf"}).status, 0);
    EXPECT_EQ(host.Quit(), 0);
    // Once the host quits, no window of the plug-in class remains.
    EXPECT_EQ(qb::FindWindow(qbe2e::kPluginWindowClass, nullptr), nullptr);
}

// A caller killed while the host draws its reply leaves its area behind, and the host still
// writes into its mapping of it: the next call, with a smaller area, must neither shrink that
// file under the host nor get a wrong answer.
TEST_F(E2eChannel, ACallerKilledMidCallLeavesTheHostServingTheNext) {
    const char* root = std::getenv("QB_TESTDATA");
    const std::string pdf = std::string(root ? root : "") + "/qpdf-pdfs/image-streams.pdf";
    // Needs an external PDF; without one the test is skipped instead of failing.
    if (!root || !std::filesystem::exists(pdf))
        GTEST_SKIP() << "no test files in QB_TESTDATA";
    // A 4000 x 4000 thumbnail makes a large reply area, so the caller can be killed while the host
    // is still inside the call.
    std::vector<std::string> argv = {
        QB_QBCALL, "--runtime-dir", host.runtimeDir(), "thumbnail", pdf, "1",
        "4000",    "4000",          host.file("t.bmp")};
    pid_t caller = ::fork();
    ASSERT_GE(caller, 0);
    // The child runs qbcall; _exit(127) when exec fails keeps it out of the test's own code.
    if (caller == 0) {
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Wait until the host has the caller's area open (or the call is already over).
    bool ended = false;
    // Polls every 10 ms; ended records that the caller finished before the host was seen holding
    // its area.
    while (!host.hasCallAreaOpen() && !(ended = ::waitpid(caller, nullptr, WNOHANG) == caller))
        ::usleep(10 * 1000);
    // Only a caller still running is killed, and it is reaped either way.
    if (!ended) {
        ::kill(caller, SIGTERM);
        ::waitpid(caller, nullptr, 0);
    }
    // A plain call with the default area, smaller than the killed caller's.
    qbkit::ProcessResult next = host.Call({"1003", pdf});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out.rfind("RET_OK", 0), 0u) << next.out;
    EXPECT_NE(next.out.find("\npages: 9\n"), std::string::npos) << next.out;
    // The host must still answer ctl after serving the call.
    EXPECT_EQ(host.Ctl({"ping"}).status, 0);
}
