// Shared pieces of the window implementation: per-thread queues, the window registry, the wire
// format between processes and the publisher that listens for other processes.
#pragma once

#include "platform/handles.h"
#include "platform/window.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <sys/un.h>
#include <thread>

namespace qb::detail {

// A thread blocked in a send within this process; completed by the owner thread.
struct SendWaiter {
    std::atomic<bool> done{false};
    bool delivered = false;
    LRESULT result = 0;
    std::shared_ptr<class ThreadQueue> waiterQueue; // woken on completion
};

struct SentMessage {
    MSG msg;
    std::shared_ptr<SendWaiter> waiter; // a sender in this process, or
    UniqueFd replyFd;                   // the connection of a sender in another process
};

// The messages waiting for one thread. `pending` mirrors "anything queued" so that checking
// costs one atomic load.
class ThreadQueue {
public:
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    // False (and nothing queued) once the owning thread has ended; `message` is moved from only
    // when it was queued, so that the caller can still answer its sender.
    bool PushSent(SentMessage& message);
    bool PushPosted(const MSG& msg);
    void PostQuit(int code);
    bool PopSent(SentMessage* out);
    // A posted message, else WM_QUIT when one was asked for (only if `takeQuit`).
    bool PopPosted(MSG* out, bool remove, bool takeQuit);
    bool pending() const { return pending_.load(std::memory_order_acquire); }
    void Wake();
    // Sleeps until Wake() or until `extraFd` is readable (when >= 0).
    void Wait(int extraFd);
    // Fails every send still queued; called as the owning thread ends.
    void Shutdown();

private:
    void UpdatePendingLocked();

    std::mutex mutex_;
    std::deque<SentMessage> sent_;
    std::deque<MSG> posted_;
    bool quit_ = false;
    int quitCode_ = 0;
    bool closed_ = false;
    std::atomic<bool> pending_{false};
    UniqueFd eventFd_;
};

// The calling thread's queue, created on first use.
std::shared_ptr<ThreadQueue> CurrentQueue();
// The calling thread's queue if it has one (no allocation).
ThreadQueue* CurrentQueueIfAny();

// Completes one send: runs the window procedure and answers the sender.
void DeliverSent(SentMessage& message);
// Handles the sends queued for the calling thread until none is left.
bool HandlePendingSent();

struct Window {
    uint32_t value = 0;
    std::string className;
    std::string title;
    WNDPROC proc = nullptr;
    std::shared_ptr<ThreadQueue> queue;
    std::thread::id owner;
    std::atomic<bool> visible{false};
    std::atomic<intptr_t> userData{0};
};

std::shared_ptr<Window> FindLocalWindow(uint32_t value);
// Removes the windows of a thread that has ended (their procedures are not called again).
void ForgetWindowsOf(const ThreadQueue* queue);
void SetLastWindowError(const std::string& text);

// Wire format of one request and its answer on a window socket (same machine, native order).
enum WireKind : uint32_t { kWireSend = 1, kWirePost = 2, kWireFind = 3, kWirePing = 4 };
enum WireStatus : uint32_t {
    kWireOk = 0,
    kWireNoWindow = 1,
    kWireBadRequest = 2,
    kWireRefused = 3, // a message other processes may not send (see RefusedFromOtherProcess)
};
constexpr uint32_t kWireMagic = 0x31574251; // "QBW1"

struct WireRequest {
    uint32_t magic;
    uint32_t kind;
    uint64_t hwnd;
    uint32_t message;
    uint32_t reserved;
    uint64_t wParam;
    int64_t lParam;
};
struct WireReply {
    uint32_t status;
    uint32_t reserved;
    int64_t result;
};
static_assert(sizeof(WireRequest) == 40 && sizeof(WireReply) == 16, "wire layout");

// Messages that close or end a window or its thread: only its own process may send or post
// them, so that another program cannot take a window away from under its owner.
bool RefusedFromOtherProcess(UINT message, WPARAM wParam);

// What listens at a socket path in the runtime dir.
enum class SocketState { Live, Dead, Unknown };
// Fills a Unix socket address; false when the path does not fit.
bool FillSocketAddress(const std::string& path, sockaddr_un* addr);
// Dead only when connecting is refused (a socket file nobody listens at); never blocks.
SocketState ProbeSocket(const std::string& path);

// Publishing: sockets that answer other processes for a window of this process. Picks a handle
// value whose socket is free in the runtime dir, listens on it (and on the class socket when no
// live window of the class has it) and returns the value; 0 with LastWindowError set on failure.
uint32_t AllocateAndPublish(const std::string& className);
void UnpublishWindow(uint32_t value);

// The sending side, for windows of other processes.
bool RemoteSend(uint32_t value, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool RemotePost(uint32_t value, UINT message, WPARAM wParam, LPARAM lParam);
bool RemotePing(uint32_t value);
uint32_t RemoteFindClass(const std::string& className);
// Sends all of `size` bytes on a socket (no SIGPIPE); false on error.
bool SendAll(int fd, const void* data, std::size_t size);
// Receives exactly `size` bytes; false on error or end of stream.
bool ReceiveAll(int fd, void* data, std::size_t size);
// Answers a request from another process and closes its connection.
void AnswerRemote(UniqueFd connection, WireStatus status, int64_t result);

} // namespace qb::detail
