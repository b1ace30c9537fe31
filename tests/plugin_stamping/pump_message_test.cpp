// PumpOneMessage lets exactly one pending message of the thread run.
#include "host/pump_message.h"
#include "platform/window.h"
#include "test_runtime_dir.h"

#include <gtest/gtest.h>

namespace {

// Shared by the window procedure and the test; it counts how many WM_USER + 7 messages were
// dispatched.
int g_handled = 0;

qb::LRESULT CountingProc(HWND hwnd, qb::UINT message, qb::WPARAM wParam, qb::LPARAM lParam) {
    // Only the test's own message is counted; everything else goes to the default procedure.
    if (message == qb::WM_USER + 7) {
        ++g_handled;
        return 0;
    }
    return qb::DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(PumpOneMessage, HandlesOnePendingMessageAtATime) {
    qbtest::UseTemporaryRuntimeDir();
    qb::WNDCLASS wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "QbPumpTest";
    ASSERT_TRUE(qb::RegisterClass(wc));
    HWND hwnd = qb::CreateWindowEx(0, "QbPumpTest", "pump", 0, 0, 0, 1, 1, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr) << qb::LastWindowError();
    // The queue is empty here, so the call must not wait for a message.
    qbsupport::PumpOneMessage(); // nothing pending: returns at once
    EXPECT_EQ(g_handled, 0);
    ASSERT_TRUE(qb::PostMessage(hwnd, qb::WM_USER + 7, 0, 0));
    // Two messages are queued, so each of the next two pumps dispatches exactly one and raises the
    // count by 1.
    ASSERT_TRUE(qb::PostMessage(hwnd, qb::WM_USER + 7, 0, 0));
    qbsupport::PumpOneMessage();
    EXPECT_EQ(g_handled, 1);
    qbsupport::PumpOneMessage();
    EXPECT_EQ(g_handled, 2);
    // The queue is empty again, and the count stays at 2.
    qbsupport::PumpOneMessage();
    EXPECT_EQ(g_handled, 2);
    qb::DestroyWindow(hwnd);
}

} // namespace
