// Windows of another process: window_test_server runs as a second process.
#include "platform/handles.h"
#include "platform/peer_credentials.h"
#include "platform/window.h"
#include "test_runtime_dir.h"
#include "window_test_protocol.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace qb;
using namespace qbtest;

// The server process; killed at the end of the test unless it exited.
class ServerProcess {
public:
    bool Start() {
        int out[2];
        if (pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(QB_WINDOW_TEST_SERVER), nullptr};
        int rc = posix_spawn(&pid_, QB_WINDOW_TEST_SERVER, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            return false;
        }
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        handle_ = line.empty() ? 0 : std::stoul(line);
        return handle_ != 0;
    }
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }
    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
    }
    ~ServerProcess() { Kill(); }
    HWND hwnd() const { return HwndFromValue(handle_); }

private:
    pid_t pid_ = -1;
    unsigned long handle_ = 0;
};

// The test's own window, which the server sends to while the test waits on it.
std::atomic<HWND> g_server{nullptr};
std::atomic<LRESULT> g_nestedEcho{0};
std::thread g_echoThread;
std::atomic<LPARAM> g_sentBack{0};

LRESULT ClientProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kClientInsidePump) {
        // The server waits inside its procedure: a second sender gets in now.
        g_echoThread = std::thread([] { g_nestedEcho = SendMessage(g_server, kEcho, 1, 20); });
        return 0;
    }
    if (message == kClientSendBack) {
        g_sentBack = lParam;
        return lParam * 3;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class RemoteMessagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qbtest::UseTemporaryRuntimeDir();
        WNDCLASS wc;
        wc.lpfnWndProc = ClientProc;
        wc.lpszClassName = kClientClass;
        ASSERT_TRUE(RegisterClass(wc));
    }
    void SetUp() override {
        ASSERT_TRUE(server_.Start());
        g_server = server_.hwnd();
        client_ = CreateWindowEx(0, kClientClass, "client", 0, 0, 0, 1, 1, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(client_, nullptr) << LastWindowError();
    }
    void TearDown() override {
        if (g_echoThread.joinable())
            g_echoThread.join();
        DestroyWindow(client_);
    }
    ServerProcess server_;
    HWND client_ = nullptr;
};

TEST_F(RemoteMessagesTest, FindsWindowByClassAndSendReturnsProcedureResult) {
    EXPECT_EQ(FindWindow(kServerClass, nullptr), server_.hwnd());
    EXPECT_TRUE(IsWindow(server_.hwnd()));
    LRESULT result = 0;
    ASSERT_TRUE(SendMessageChecked(server_.hwnd(), kEcho, 3, 50, &result)) << LastWindowError();
    EXPECT_EQ(result, 103);
    EXPECT_EQ(SendMessage(server_.hwnd(), kEcho, 0, -7), -14); // negative results survive
}

TEST_F(RemoteMessagesTest, SendsNestWhereTheOwnerPumpsOneMessage) {
    // The server, inside the pump message, sends back to our window while we wait on it (handled
    // here, nested in our send); our window starts a second sender, whose echo the server handles
    // inside its pump, one level deeper.
    LRESULT depth = SendMessage(server_.hwnd(), kPumpUntilEcho, HwndToValue(client_), 0);
    ASSERT_TRUE(g_echoThread.joinable());
    g_echoThread.join();
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(g_nestedEcho.load(), 41);
}

TEST_F(RemoteMessagesTest, PostsAreQueuedAndDoNotWait) {
    ASSERT_TRUE(PostMessage(server_.hwnd(), kRecordPosted, 0, 77));
    EXPECT_EQ(SendMessage(server_.hwnd(), kDrainAndGetPosted, 0, 0), 77);

    // Had the post waited for the server's handling, the server's send back to our window could
    // never be handled: this thread handles it only below.
    g_sentBack = 0;
    ASSERT_TRUE(PostMessage(server_.hwnd(), kSendBack, HwndToValue(client_), 5));
    while (g_sentBack == 0) {
        WaitMessage();
        HandleOnePendingMessage();
    }
    EXPECT_EQ(g_sentBack.load(), 5);
}

TEST_F(RemoteMessagesTest, MissingOrEndedWindowFailsCleanly) {
    HWND missing = HwndFromValue(HwndToValue(server_.hwnd()) + 1);
    LRESULT result = 5;
    EXPECT_FALSE(SendMessageChecked(missing, kEcho, 0, 1, &result));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(LastWindowError().empty());
    EXPECT_FALSE(PostMessage(missing, kEcho, 0, 1));
    EXPECT_FALSE(IsWindow(missing));
    EXPECT_EQ(FindWindow("QbNoSuchClass", nullptr), nullptr);

    // A server that quits removes its window; one that is killed leaves stale sockets behind,
    // which answer nobody.
    EXPECT_EQ(SendMessage(server_.hwnd(), kServerQuit, 7, 0), 1);
    int status = server_.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_FALSE(IsWindow(server_.hwnd()));
    EXPECT_EQ(FindWindow(kServerClass, nullptr), nullptr);

    ServerProcess killed;
    ASSERT_TRUE(killed.Start());
    EXPECT_EQ(FindWindow(kServerClass, nullptr), killed.hwnd());
    killed.Kill();
    EXPECT_FALSE(SendMessageChecked(killed.hwnd(), kEcho, 0, 1, &result));
    EXPECT_EQ(FindWindow(kServerClass, nullptr), nullptr);

    // A new server takes the stale class name over.
    ServerProcess next;
    ASSERT_TRUE(next.Start());
    EXPECT_EQ(FindWindow(kServerClass, nullptr), next.hwnd());
}

// A raw connection to the server's window socket (invalid when none).
UniqueFd RawConnect(HWND hwnd) {
    std::string path =
        qbtest::UseTemporaryRuntimeDir() + "/hwnd-" + std::to_string(HwndToValue(hwnd));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        fd.close();
    return fd;
}

// One request as the wire carries it.
struct RawRequest {
    uint32_t magic = 0x31574251, kind = 1; // a send
    uint64_t hwnd;
    uint32_t message, reserved = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};
static_assert(sizeof(RawRequest) == 40, "request layout");

// The 16-byte answer's status word, or -1 when the connection ends without one.
int ReadStatus(int fd) {
    uint32_t answer[4] = {};
    ssize_t got = read(fd, answer, sizeof answer);
    return got == sizeof answer ? static_cast<int>(answer[0]) : -1;
}

// Raw bytes to the server's window socket; the answer's status word, or -1 for none.
int RawExchange(HWND hwnd, const void* bytes, std::size_t size) {
    UniqueFd fd = RawConnect(hwnd);
    if (!fd)
        return -2;
    if (size)
        (void)!write(fd.get(), bytes, size);
    shutdown(fd.get(), SHUT_WR);
    return ReadStatus(fd.get());
}

// Blocks until the server closes `fd` (true) or a minute passed (false).
bool ClosedByPeer(int fd) {
    pollfd closed{fd, POLLIN, 0};
    char byte;
    return poll(&closed, 1, 60000) == 1 && read(fd, &byte, 1) == 0;
}

TEST_F(RemoteMessagesTest, MalformedRequestsAreAnsweredAndHarmless) {
    uint8_t garbage[40];
    std::memset(garbage, 0xA5, sizeof garbage);
    EXPECT_EQ(RawExchange(server_.hwnd(), garbage, sizeof garbage), 2); // refused
    EXPECT_EQ(RawExchange(server_.hwnd(), garbage, 7), -1); // cut short: closed unanswered
    EXPECT_EQ(RawExchange(server_.hwnd(), nullptr, 0), -1); // nothing at all
    // A well-formed send naming another window than the socket's own.
    RawRequest request{};
    request.hwnd = HwndToValue(server_.hwnd()) + 1;
    request.message = kEcho;
    request.lParam = 1;
    EXPECT_EQ(RawExchange(server_.hwnd(), &request, sizeof request), 2);
    EXPECT_EQ(SendMessage(server_.hwnd(), kEcho, 0, 4), 8); // still serving
}

TEST_F(RemoteMessagesTest, CloseRequestsFromAnotherProcessAreRefused) {
    constexpr UINT kQueryEndSession = 0x11, kEndSession = 0x16, kNcDestroy = 0x82;
    constexpr UINT kSysCommand = 0x112;
    struct Case {
        UINT message;
        WPARAM wParam;
        bool post;
    } cases[] = {
        {WM_CLOSE, 0, false},        {WM_CLOSE, 0, true},   {WM_DESTROY, 0, false},
        {WM_QUIT, 0, true},          {WM_QUIT, 0, false},   {kQueryEndSession, 0, false},
        {kEndSession, 1, false},     {kNcDestroy, 0, true}, {kSysCommand, 0xF060, false},
        {kSysCommand, 0xF062, true},
    };
    for (const Case& c : cases) {
        LRESULT result = 5;
        bool accepted = c.post
                            ? PostMessage(server_.hwnd(), c.message, c.wParam, 0)
                            : SendMessageChecked(server_.hwnd(), c.message, c.wParam, 0, &result);
        EXPECT_FALSE(accepted) << std::hex << c.message << (c.post ? " posted" : " sent");
        EXPECT_NE(LastWindowError().find("own process"), std::string::npos) << LastWindowError();
        // Still there, and posts sent before our echo have been handled by now.
        EXPECT_EQ(SendMessage(server_.hwnd(), kEcho, 0, 21), 42) << std::hex << c.message;
    }
    // Other system commands still arrive (the server's default handling answers 0).
    LRESULT result = 5;
    EXPECT_TRUE(SendMessageChecked(server_.hwnd(), kSysCommand, 0xF020, 0, &result));
    EXPECT_EQ(result, 0);

    // Within its own process the window still closes.
    EXPECT_EQ(SendMessage(server_.hwnd(), kCloseYourself, 0, 0), 1);
    int status = server_.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kDestroyedExitCode);
}

TEST_F(RemoteMessagesTest, IdleConnectionsAreDroppedAndCannotKeepCallersOut) {
    // More stuck clients than the server keeps: some say nothing, some stop halfway.
    RawRequest echo{};
    echo.hwnd = HwndToValue(server_.hwnd());
    echo.message = kEcho;
    std::vector<UniqueFd> stuck;
    for (int i = 0; i < 300; ++i) {
        stuck.push_back(RawConnect(server_.hwnd()));
        ASSERT_TRUE(stuck.back()) << i;
        if (i % 2) {
            ASSERT_EQ(write(stuck.back().get(), &echo, 7), 7);
        }
    }
    LRESULT result = 0;
    ASSERT_TRUE(SendMessageChecked(server_.hwnd(), kEcho, 1, 10, &result)) << LastWindowError();
    EXPECT_EQ(result, 21);
    // Each is closed unanswered: the oldest to make room, the others when their time is up.
    for (std::size_t i = 0; i < stuck.size(); ++i)
        ASSERT_TRUE(ClosedByPeer(stuck[i].get())) << i;
    EXPECT_EQ(SendMessage(server_.hwnd(), kEcho, 0, 3), 6);
}

TEST_F(RemoteMessagesTest, HandlerSeesWhetherItsSenderIsGone) {
    EXPECT_FALSE(CurrentSenderGone()); // outside any send
    // A sender that waits for its answer is not gone.
    EXPECT_EQ(SendMessage(server_.hwnd(), kSenderGoneNow, 0, 0), 0);

    RawRequest request{};
    request.hwnd = HwndToValue(server_.hwnd());
    // Nor is one that only closed its sending side: it may still read the answer.
    request.message = kSenderGoneNow;
    EXPECT_EQ(RawExchange(server_.hwnd(), &request, sizeof request), 0);

    // One that closed its connection is gone, while the server still handles its send.
    request.message = kAwaitSenderGone;
    UniqueFd sender = RawConnect(server_.hwnd());
    ASSERT_TRUE(sender);
    ASSERT_EQ(write(sender.get(), &request, sizeof request), static_cast<ssize_t>(sizeof request));
    sender.close();
    // Answered once the handler above has returned.
    EXPECT_EQ(SendMessage(server_.hwnd(), kSawSenderGone, 0, 0), 1);
}

TEST(PeerCredentialsTest, AcceptsOnlyTheExpectedUser) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    uid_t uid = 12345;
    ASSERT_TRUE(PeerUid(pair[0], &uid));
    EXPECT_EQ(uid, geteuid());
    EXPECT_TRUE(PeerIsUser(pair[0], geteuid()));
    EXPECT_FALSE(PeerIsUser(pair[0], geteuid() + 1));
    close(pair[0]);
    close(pair[1]);

    int notSocket[2];
    ASSERT_EQ(pipe(notSocket), 0);
    EXPECT_FALSE(PeerIsUser(notSocket[0], geteuid()));
    close(notSocket[0]);
    close(notSocket[1]);
}

} // namespace
