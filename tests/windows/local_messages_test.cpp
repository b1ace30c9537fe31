// Windows and messages within one process.
#include "platform/window.h"
#include "test_runtime_dir.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace qb;

// Ids above WM_USER keep clear of the system messages TestProc also handles. kRecord is logged,
// and kQuit ends the loop with its wParam as the exit code.
constexpr UINT kRecord = WM_USER + 1;
constexpr UINT kQuit = WM_USER + 2;

// What the test window saw, in order.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared between TestProc and the tests; SetUp empties it before each test.
std::vector<Seen> g_seen;
// Set by each WM_CREATE to its lpCreateParams, i.e. the last argument CreateWindowEx was given.
void* g_createParam = nullptr;
bool g_refuseCreate = false;

// Logs kRecord and WM_DESTROY and answers lParam + 1, e.g. SendMessage(hwnd, kRecord, 3, 41)
// returns 42; it hands all other messages to DefWindowProc.
LRESULT TestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        g_createParam = reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams;
        return g_refuseCreate ? -1 : 0;
    case kQuit:
        PostQuitMessage(static_cast<int>(wParam));
        return 0;
    case kRecord:
    case WM_DESTROY:
        g_seen.push_back({message, wParam, lParam});
        return lParam + 1;
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

class LocalMessagesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qbtest::UseTemporaryRuntimeDir();
        WNDCLASS wc;
        wc.lpfnWndProc = TestProc;
        wc.lpszClassName = "QbLocalTest";
        ASSERT_TRUE(RegisterClass(wc));
    }
    void SetUp() override {
        g_seen.clear();
        g_refuseCreate = false;
        // &createParam_ becomes lpCreateParams in WM_CREATE, so test 192 can compare g_createParam
        // with it.
        hwnd_ = CreateWindowEx(0, "QbLocalTest", "local", 0, 0, 0, 10, 10, nullptr, nullptr,
                               nullptr, &createParam_);
        ASSERT_NE(hwnd_, nullptr) << LastWindowError();
        // Cleared again after creation so g_seen holds only what the test itself triggers.
        g_seen.clear();
    }
    void TearDown() override {
        if (IsWindow(hwnd_))
            DestroyWindow(hwnd_);
        MSG msg;
        // Drains whatever the test left in this thread's queue so it cannot reach the next test.
        while (PeekMessage(&msg, PM_REMOVE)) {
        }
    }
    int createParam_ = 0;
    HWND hwnd_ = nullptr;
};

// Registration is refused for a taken name, for bad names and for a null procedure. Creating a
// window of an unknown class returns nullptr and sets LastWindowError. Unregistering is refused
// while a window of the class lives.
TEST_F(LocalMessagesTest, ClassRegistrationRules) {
    WNDCLASS wc;
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = "QbLocalTest";
    EXPECT_FALSE(RegisterClass(wc)); // taken
    for (const char* bad : {"", "a/b", ".."}) {
        wc.lpszClassName = bad;
        EXPECT_FALSE(RegisterClass(wc)) << bad;
    }
    wc.lpszClassName = "QbNoProc";
    wc.lpfnWndProc = nullptr;
    EXPECT_FALSE(RegisterClass(wc));
    EXPECT_EQ(CreateWindowEx(0, "QbNeverRegistered", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr),
              nullptr);
    EXPECT_FALSE(LastWindowError().empty());
    EXPECT_FALSE(UnregisterClass("QbLocalTest")); // a window of it is alive
}

TEST_F(LocalMessagesTest, CreationPassesParameterAndCanBeRefused) {
    EXPECT_EQ(g_createParam, &createParam_);
    EXPECT_FALSE(IsWindowVisible(hwnd_));
    EXPECT_EQ(GetWindowText(hwnd_), "local");
    // The handle converts to a positive value that fits in 31 bits, at most 0x7FFFFFFF.
    EXPECT_GT(HwndToValue(hwnd_), 0u);
    EXPECT_LE(HwndToValue(hwnd_), 0x7FFFFFFFu);

    // With creation refused, CreateWindowEx returns nullptr and no window titled "refused" can be
    // found.
    g_refuseCreate = true;
    EXPECT_EQ(CreateWindowEx(0, "QbLocalTest", "refused", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                             nullptr),
              nullptr);
    EXPECT_EQ(FindWindow("QbLocalTest", "refused"), nullptr);
}

TEST_F(LocalMessagesTest, WindowStateAndLookup) {
    // ShowWindow returns the previous visibility: false here because SetUp's window starts hidden,
    // then true when hiding it again.
    EXPECT_FALSE(ShowWindow(hwnd_, SW_SHOW));
    EXPECT_TRUE(IsWindowVisible(hwnd_));
    EXPECT_TRUE(ShowWindow(hwnd_, SW_HIDE));
    // SetWindowLongPtr returns the old value, which is 0 for a fresh window.
    EXPECT_EQ(SetWindowLongPtr(hwnd_, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtr(hwnd_, GWLP_USERDATA), 1234);
    // A nullptr title matches any window of the class; a title that differs matches none.
    EXPECT_EQ(FindWindow("QbLocalTest", nullptr), hwnd_);
    EXPECT_EQ(FindWindow("QbLocalTest", "local"), hwnd_);
    EXPECT_EQ(FindWindow("QbLocalTest", "other title"), nullptr);
}

TEST_F(LocalMessagesTest, SameThreadSendCallsProcedureDirectly) {
    // Sending on the owner thread runs TestProc inside SendMessage: 41 + 1 = 42 comes back at once
    // and nothing is queued.
    EXPECT_EQ(SendMessage(hwnd_, kRecord, 3, 41), 42);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].wParam, 3u);
    EXPECT_FALSE(HasPendingMessages());
}

// Posts wait in the queue in order. PM_NOREMOVE shows the first without taking it, and each
// HandleOnePendingMessage runs exactly one and returns false once the queue is empty.
TEST_F(LocalMessagesTest, PostedMessagesWaitAndAreHandledOneAtATime) {
    EXPECT_FALSE(HasPendingMessages());
    EXPECT_FALSE(HandleOnePendingMessage());
    ASSERT_TRUE(PostMessage(hwnd_, kRecord, 0, 1));
    ASSERT_TRUE(PostMessage(hwnd_, kRecord, 0, 2));
    EXPECT_TRUE(g_seen.empty());
    EXPECT_TRUE(HasPendingMessages());

    MSG peeked;
    ASSERT_TRUE(PeekMessage(&peeked, PM_NOREMOVE));
    EXPECT_EQ(peeked.lParam, 1);
    EXPECT_TRUE(HandleOnePendingMessage());
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].lParam, 1);
    EXPECT_TRUE(HasPendingMessages());
    EXPECT_TRUE(HandleOnePendingMessage());
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].lParam, 2);
    EXPECT_FALSE(HasPendingMessages());
    EXPECT_FALSE(HandleOnePendingMessage());
}

// The pump handles both kRecord posts, 5 and 6, even the one posted after the quit, and then
// returns false at the quit request. The request stays pending until RunMessageLoop consumes it
// and returns its code, 9.
TEST_F(LocalMessagesTest, QuitEndsTheLoopAfterEarlierMessagesButNotAPump) {
    ASSERT_TRUE(PostMessage(hwnd_, kRecord, 0, 5));
    PostQuitMessage(9);
    ASSERT_TRUE(PostMessage(hwnd_, kRecord, 0, 6));
    // A pump runs the posted messages but leaves the quit request for the loop.
    EXPECT_TRUE(HandleOnePendingMessage());
    EXPECT_TRUE(HandleOnePendingMessage());
    EXPECT_FALSE(HandleOnePendingMessage());
    EXPECT_TRUE(HasPendingMessages());
    EXPECT_EQ(RunMessageLoop(), 9);
    EXPECT_EQ(g_seen.size(), 2u);
    EXPECT_FALSE(HasPendingMessages());
}

// The sender thread blocks in SendMessage until this thread's RunMessageLoop handles the send, so
// the result is 99 + 1 = 100. The kQuit it posts next makes TestProc call PostQuitMessage(4) on
// the owner thread, so the loop returns 4.
TEST_F(LocalMessagesTest, SendFromAnotherThreadWaitsForTheOwnerToPump) {
    std::atomic<bool> sent{false};
    LRESULT result = 0;
    std::thread sender([&] {
        result = SendMessage(hwnd_, kRecord, 0, 99);
        sent = true;
        PostMessage(hwnd_, kQuit, 4, 0);
    });
    // The send is handled inside the loop of this (the owner) thread.
    EXPECT_EQ(RunMessageLoop(), 4);
    // Joined before result is read, since result is a plain variable written by the thread.
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(result, 100);
    ASSERT_EQ(g_seen.size(), 1u);
}

TEST_F(LocalMessagesTest, DestroyedWindowNoLongerAnswers) {
    HWND hwnd = hwnd_;
    // DestroyWindow delivers WM_DESTROY before it returns, so it is already the one logged
    // message.
    ASSERT_TRUE(DestroyWindow(hwnd));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].message, WM_DESTROY);
    EXPECT_FALSE(IsWindow(hwnd));
    LRESULT result = 77;
    // A send to a dead handle fails and overwrites result, 77, with 0.
    EXPECT_FALSE(SendMessageChecked(hwnd, kRecord, 0, 1, &result));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(PostMessage(hwnd, kRecord, 0, 1));
    EXPECT_EQ(FindWindow("QbLocalTest", nullptr), nullptr);
    EXPECT_FALSE(DestroyWindow(hwnd));

    // The next window does not take over the old handle.
    hwnd_ =
        CreateWindowEx(0, "QbLocalTest", "next", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
    // The new window gets a handle different from the destroyed one, so stale handles stay dead.
    EXPECT_NE(hwnd_, hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
}

// A window made on a thread that has ended is gone with it: its handle is non-null but answers
// nothing and cannot be found.
TEST_F(LocalMessagesTest, WindowsOfAnEndedThreadGoWithIt) {
    HWND orphan = nullptr;
    std::thread([&] {
        orphan = CreateWindowEx(0, "QbLocalTest", "orphan", 0, 0, 0, 1, 1, nullptr, nullptr,
                                nullptr, nullptr);
    }).join();
    ASSERT_NE(orphan, nullptr);
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_EQ(FindWindow("QbLocalTest", "orphan"), nullptr);
    LRESULT result = 0;
    EXPECT_FALSE(SendMessageChecked(orphan, kRecord, 0, 1, &result));
    EXPECT_FALSE(PostMessage(orphan, kRecord, 0, 1));
}

// Only the owning thread can destroy a window, so the call from another thread fails and the
// window stays.
TEST_F(LocalMessagesTest, OtherThreadCannotDestroyTheWindow) {
    bool destroyed = true;
    std::thread([&] { destroyed = DestroyWindow(hwnd_); }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(IsWindow(hwnd_));
}

} // namespace
