/*
 * Per-thread message queues: other threads and the publisher push sent and posted messages under a
 * mutex and wake the owner through an eventfd, and the owner pops them. For each send it runs the
 * window procedure and answers the sender. A sender in this process waits on a SendWaiter that
 * Complete fills and flags, while a sender in another process gets its answer on the connection
 * carried in the message. Each thread's queue is created on first use and kept in a thread_local
 * holder; when the holder is destroyed, the queue is closed, its queued sends fail and the
 * thread's windows are dropped.
 */
#include "window_internal.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace qb::detail {
namespace {

// Owns the thread's queue; closing it on thread exit fails the sends nobody will handle.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    // Shutdown comes first, so no send can be queued after the orphans are failed; only then do
    // the thread's windows leave the registry and get unpublished.
    ~QueueHolder() {
        if (!queue)
            return;
        queue->Shutdown();
        ForgetWindowsOf(queue.get());
    }
};

thread_local QueueHolder t_holder;
thread_local ThreadQueue* t_queue = nullptr;
// The connection of the cross-process send whose window procedure runs on this thread, or -1.
thread_local int t_remoteSender = -1;

void Complete(SentMessage& message, bool delivered, LRESULT result) {
    if (message.waiter) {
        message.waiter->result = result;
        message.waiter->delivered = delivered;
        std::shared_ptr<ThreadQueue> queue = message.waiter->waiterQueue;
        // result and delivered are written before the release store, so a thread that loads done
        // with acquire sees both; the waiter's queue is woken after the store, so it finds done
        // already set when it checks.
        message.waiter->done.store(true, std::memory_order_release);
        if (queue)
            queue->Wake();
        message.waiter.reset();
    } else if (message.replyFd) {
        AnswerRemote(std::move(message.replyFd), delivered ? kWireOk : kWireNoWindow, result);
    }
}

} // namespace

ThreadQueue::ThreadQueue() : eventFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ThreadQueue::~ThreadQueue() = default;

void ThreadQueue::UpdatePendingLocked() {
    // Quit counts as pending, so a pending() check sees a posted quit even when both lists are
    // empty.
    pending_.store(!sent_.empty() || !posted_.empty() || quit_, std::memory_order_release);
}

bool ThreadQueue::PushSent(SentMessage& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return false;
        sent_.push_back(std::move(message));
        UpdatePendingLocked();
    }
    Wake();
    return true;
}

bool ThreadQueue::PushPosted(const MSG& msg) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closed_)
            return false;
        posted_.push_back(msg);
        UpdatePendingLocked();
    }
    Wake();
    return true;
}

void ThreadQueue::PostQuit(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    quitCode_ = code;
    UpdatePendingLocked();
}

bool ThreadQueue::PopSent(SentMessage* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sent_.empty())
        return false;
    *out = std::move(sent_.front());
    sent_.pop_front();
    UpdatePendingLocked();
    return true;
}

bool ThreadQueue::PopPosted(MSG* out, bool remove, bool takeQuit) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!posted_.empty()) {
        *out = posted_.front();
        if (remove)
            posted_.pop_front();
    } else if (takeQuit && quit_) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode_), 0};
        if (remove)
            quit_ = false;
    } else {
        return false;
    }
    UpdatePendingLocked();
    return true;
}

void ThreadQueue::Wake() {
    uint64_t one = 1;
    // The eventfd counter adds up wakes; a write that fails because the counter is full is
    // ignored, since the counter is then nonzero and the reader wakes anyway.
    [[maybe_unused]] ssize_t written = write(eventFd_.get(), &one, sizeof one);
}

void ThreadQueue::Wait(int extraFd) {
    pollfd fds[2] = {{eventFd_.get(), POLLIN, 0}, {extraFd, POLLIN, 0}};
    int count = extraFd >= 0 ? 2 : 1;
    while (poll(fds, static_cast<nfds_t>(count), -1) < 0 && errno == EINTR) {
    }
    uint64_t value = 0;
    // One read resets the counter, so several wakes cost one pass; the descriptor is non-blocking,
    // so this returns at once when extraFd alone woke the poll.
    [[maybe_unused]] ssize_t got = read(eventFd_.get(), &value, sizeof value);
}

void ThreadQueue::Shutdown() {
    std::deque<SentMessage> orphans;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        orphans.swap(sent_);
        posted_.clear();
        UpdatePendingLocked();
    }
    // The orphans are failed outside the lock because Complete may wake another thread's queue or
    // write to a socket. Posted messages are dropped without an answer.
    for (SentMessage& message : orphans)
        Complete(message, false, 0);
}

std::shared_ptr<ThreadQueue> CurrentQueue() {
    if (!t_holder.queue) {
        t_holder.queue = std::make_shared<ThreadQueue>();
        t_queue = t_holder.queue.get();
    }
    return t_holder.queue;
}

ThreadQueue* CurrentQueueIfAny() {
    return t_queue;
}

void DeliverSent(SentMessage& message) {
    std::shared_ptr<Window> window = FindLocalWindow(HwndToValue(message.msg.hwnd));
    // If the window is gone or owned by another thread, the send fails rather than running its
    // procedure on a thread that does not own it.
    if (!window || window->owner != std::this_thread::get_id()) {
        Complete(message, false, 0);
        return;
    }
    // Nested sends run inside this one: each restores the sender of the one it interrupted.
    int interrupted = std::exchange(t_remoteSender, message.replyFd.get());
    LRESULT result =
        window->proc(message.msg.hwnd, message.msg.message, message.msg.wParam, message.msg.lParam);
    t_remoteSender = interrupted;
    Complete(message, true, result);
}

bool HandlePendingSent() {
    ThreadQueue* queue = CurrentQueueIfAny();
    // The atomic pending flag lets an idle thread return without taking the mutex.
    if (!queue || !queue->pending())
        return false;
    bool handled = false;
    SentMessage message;
    while (queue->PopSent(&message)) {
        DeliverSent(message);
        handled = true;
    }
    return handled;
}

} // namespace qb::detail

namespace qb {

bool CurrentSenderGone() {
    if (detail::t_remoteSender < 0)
        return false;
    // A peer that closed its socket leaves ours hung up. POLLRDHUP alone is a half-close: such a
    // peer may still be reading, waiting for its answer.
    pollfd connection{detail::t_remoteSender, POLLRDHUP, 0};
    return poll(&connection, 1, 0) > 0 && (connection.revents & (POLLHUP | POLLERR)) != 0;
}

} // namespace qb
