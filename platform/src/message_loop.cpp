// Sending, posting and handling messages.
#include "window_internal.h"

namespace qb {

using namespace detail;

namespace {

// A send to a window of another thread of this process: queue it for the owner and wait,
// handling sends to our own windows meanwhile.
bool SendToOtherThread(const std::shared_ptr<Window>& window, const MSG& msg, LRESULT* result) {
    // The waiter is shared with the queued message, and it records this thread's queue alongside
    // the outcome.
    auto waiter = std::make_shared<SendWaiter>();
    waiter->waiterQueue = CurrentQueue();
    SentMessage message;
    message.msg = msg;
    message.waiter = waiter;
    // A refused push is reported as the target thread having ended.
    if (!window->queue->PushSent(message)) {
        SetLastWindowError("the window's thread has ended");
        return false;
    }
    // Each pass first handles sends aimed at this thread, so two threads sending to each other do
    // not both block; it sleeps only if nothing was handled, rechecking done in case it was set
    // meanwhile.
    while (!waiter->done.load(std::memory_order_acquire)) {
        if (!HandlePendingSent() && !waiter->done.load(std::memory_order_acquire))
            waiter->waiterQueue->Wait(-1);
    }
    // done with delivered still false means the message was finished without the window procedure
    // running.
    if (!waiter->delivered) {
        SetLastWindowError("the window went away before it handled the message");
        return false;
    }
    *result = waiter->result;
    return true;
}

} // namespace

// Picks one of three routes: a handle with no local window goes to RemoteSend, a window of this
// thread has its procedure called directly, and any other local window is reached through its
// owner's queue. result is zeroed first, so it reads 0 on every failure.
bool SendMessageChecked(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    LRESULT ignored = 0;
    if (!result)
        result = &ignored;
    *result = 0;
    uint32_t value = HwndToValue(hwnd);
    if (value == 0) {
        SetLastWindowError("null window handle");
        return false;
    }
    std::shared_ptr<Window> window = FindLocalWindow(value);
    if (!window)
        return RemoteSend(value, message, wParam, lParam, result);
    if (window->owner == std::this_thread::get_id()) {
        *result = window->proc(hwnd, message, wParam, lParam);
        return true;
    }
    return SendToOtherThread(window, MSG{hwnd, message, wParam, lParam}, result);
}

// Failure is not reported, and the result stays 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    SendMessageChecked(hwnd, message, wParam, lParam, &result);
    return result;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{hwnd, message, wParam, lParam};
    uint32_t value = HwndToValue(hwnd);
    // A zero handle posts to the calling thread's own queue.
    if (value == 0)
        return CurrentQueue()->PushPosted(msg);
    std::shared_ptr<Window> window = FindLocalWindow(value);
    if (!window)
        return RemotePost(value, message, wParam, lParam);
    return window->queue->PushPosted(msg);
}

void PostQuitMessage(int exitCode) {
    CurrentQueue()->PostQuit(exitCode);
}

bool PeekMessage(MSG* msg, unsigned removeFlag) {
    ThreadQueue* queue = CurrentQueueIfAny();
    // Returns false without creating a queue when the thread has none.
    if (!queue || !queue->pending())
        return false;
    HandlePendingSent();
    return queue->PopPosted(msg, removeFlag == PM_REMOVE, true);
}

bool GetMessage(MSG* msg) {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    for (;;) {
        HandlePendingSent();
        // Returns false for WM_QUIT, which ends the caller's loop.
        if (queue->PopPosted(msg, true, true))
            return msg->message != WM_QUIT;
        if (!queue->pending())
            queue->Wait(-1);
    }
}

void TranslateMessage(const MSG*) {}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd)
        return 0;
    std::shared_ptr<Window> window = FindLocalWindow(HwndToValue(msg->hwnd));
    // Only windows owned by the calling thread are dispatched; anything else returns 0.
    if (!window || window->owner != std::this_thread::get_id())
        return 0;
    return window->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool HandleOnePendingMessage() {
    ThreadQueue* queue = CurrentQueueIfAny();
    if (!queue || !queue->pending())
        return false;
    SentMessage sent;
    // Handles at most one message, taking a sent one before a posted one.
    if (queue->PopSent(&sent)) {
        DeliverSent(sent);
        return true;
    }
    MSG msg;
    if (!queue->PopPosted(&msg, true, false))
        return false;
    DispatchMessage(&msg);
    return true;
}

bool HasPendingMessages() {
    ThreadQueue* queue = CurrentQueueIfAny();
    return queue && queue->pending();
}

void WaitMessage() {
    std::shared_ptr<ThreadQueue> queue = CurrentQueue();
    while (!queue->pending())
        queue->Wait(-1);
}

int RunMessageLoop() {
    MSG msg;
    while (GetMessage(&msg)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // The exit code is the wParam of the WM_QUIT that ended the loop.
    return static_cast<int>(msg.wParam);
}

} // namespace qb
