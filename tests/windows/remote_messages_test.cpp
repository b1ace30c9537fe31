// Windows of another process: window_test_server runs as a second process.
#include "platform/peer_credentials.h"
#include "platform/window.h"
#include "test_runtime_dir.h"
#include "window_test_protocol.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// Raw bytes to the server's window socket; the 16-byte answer's status word, or -1 for none.
int RawExchange(HWND hwnd, const void* bytes, std::size_t size) {
    std::string path =
        qbtest::UseTemporaryRuntimeDir() + "/hwnd-" + std::to_string(HwndToValue(hwnd));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -2;
    }
    if (size)
        (void)!write(fd, bytes, size);
    shutdown(fd, SHUT_WR);
    uint32_t answer[4] = {};
    ssize_t got = read(fd, answer, sizeof answer);
    close(fd);
    return got == sizeof answer ? static_cast<int>(answer[0]) : -1;
}

TEST_F(RemoteMessagesTest, MalformedRequestsAreAnsweredAndHarmless) {
    uint8_t garbage[40];
    std::memset(garbage, 0xA5, sizeof garbage);
    EXPECT_EQ(RawExchange(server_.hwnd(), garbage, sizeof garbage), 2); // refused
    EXPECT_EQ(RawExchange(server_.hwnd(), garbage, 7), -1); // cut short: closed unanswered
    EXPECT_EQ(RawExchange(server_.hwnd(), nullptr, 0), -1); // nothing at all
    // A well-formed send naming another window than the socket's own.
    struct {
        uint32_t magic, kind;
        uint64_t hwnd;
        uint32_t message, reserved;
        uint64_t wParam;
        int64_t lParam;
    } request{0x31574251, 1, HwndToValue(server_.hwnd()) + 1, kEcho, 0, 0, 1};
    static_assert(sizeof request == 40, "request layout");
    EXPECT_EQ(RawExchange(server_.hwnd(), &request, sizeof request), 2);
    EXPECT_EQ(SendMessage(server_.hwnd(), kEcho, 0, 4), 8); // still serving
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
