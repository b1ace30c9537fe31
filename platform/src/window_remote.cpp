// The sending side for windows of other processes: one connection per message.
#include "platform/peer_credentials.h"
#include "platform/runtime_dir.h"
#include "window_internal.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qb::detail {
namespace {

// A connection to the socket `name` in the runtime dir, or none. The peer must be our own user.
UniqueFd ConnectTo(const std::string& name) {
    // The path also goes into every error text below, so a failure names the exact socket that was
    // tried.
    std::string path = RuntimeDirCandidate() + "/" + name;
    sockaddr_un addr;
    if (!FillSocketAddress(path, &addr)) {
        SetLastWindowError("socket path too long: " + path);
        return UniqueFd();
    }
    // SOCK_CLOEXEC keeps this descriptor out of any program the process later starts with exec.
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        SetLastWindowError(std::string("socket: ") + std::strerror(errno));
        return fd;
    }
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        SetLastWindowError("no window answers at " + path);
        return UniqueFd();
    }
    // The peer's user is checked after connecting, so a message is never handed to a process of
    // another user, even one that owns a socket under this name.
    if (!PeerIsUser(fd.get(), geteuid())) {
        SetLastWindowError("the window at " + path + " belongs to another user");
        return UniqueFd();
    }
    return fd;
}

// The fields in order are the magic, the kind, the window value, the message, a field set to 0,
// wParam widened to unsigned 64 bits and lParam widened to signed 64 bits.
WireRequest MakeRequest(WireKind kind, uint32_t value, UINT message, WPARAM wParam, LPARAM lParam) {
    return WireRequest{kWireMagic,
                       kind,
                       value,
                       message,
                       0,
                       static_cast<uint64_t>(wParam),
                       static_cast<int64_t>(lParam)};
}

// Waits for the answer; a thread with windows handles sends to them meanwhile, as a thread
// blocked in a send does.
bool AwaitReply(int fd, WireReply* reply) {
    // A thread without a queue has no windows that others could send to, so it just blocks in
    // poll.
    ThreadQueue* queue = CurrentQueueIfAny();
    pollfd answer{fd, POLLIN, 0};
    for (;;) {
        if (queue)
            HandlePendingSent();
        // The zero-timeout poll only asks whether the answer is already readable, after any
        // pending sends have been handled.
        if (poll(&answer, 1, 0) > 0)
            break;
        // With a queue, the wait goes through the queue with the socket included, and the loop
        // handles sent messages again before it looks once more; without a queue, poll blocks, and
        // EINTR restarts the loop.
        if (queue)
            queue->Wait(fd);
        else if (poll(&answer, 1, -1) < 0 && errno != EINTR)
            return false;
    }
    // The reply has a fixed size, so a peer that closes after a partial answer makes this fail.
    return ReceiveAll(fd, reply, sizeof *reply);
}

bool Exchange(const std::string& socketName, const WireRequest& request, WireReply* reply) {
    UniqueFd fd = ConnectTo(socketName);
    if (!fd)
        return false;
    // A failed send and a missing answer are both reported as the other process having gone away.
    if (!SendAll(fd.get(), &request, sizeof request) || !AwaitReply(fd.get(), reply)) {
        SetLastWindowError("the window's process went away before it answered");
        return false;
    }
    switch (reply->status) {
    case kWireOk:
        return true;
    case kWireNoWindow:
        SetLastWindowError("the window no longer exists");
        return false;
    case kWireRefused:
        SetLastWindowError("the window takes this message from its own process only");
        return false;
    // Any status other than the three known ones counts as a refusal.
    default:
        SetLastWindowError("the window refused the request");
        return false;
    }
}

// For example, value 42 gives the socket "hwnd-42" in the runtime dir.
std::string WindowSocket(uint32_t value) {
    return "hwnd-" + std::to_string(value);
}

} // namespace

bool SendAll(int fd, const void* data, std::size_t size) {
    auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        // A send that moves 0 bytes also fails, so the loop cannot spin forever.
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t got = recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A return of 0 means the peer closed before all the bytes arrived.
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// The function takes over the connection, so the descriptor closes when it returns; a failed send
// is not reported to anyone.
void AnswerRemote(UniqueFd connection, WireStatus status, int64_t result) {
    WireReply reply{status, 0, result};
    SendAll(connection.get(), &reply, sizeof reply);
}

bool RemoteSend(uint32_t value, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    WireReply reply{};
    // *result is written only when the exchange succeeds.
    if (!Exchange(WindowSocket(value), MakeRequest(kWireSend, value, message, wParam, lParam),
                  &reply))
        return false;
    *result = static_cast<LRESULT>(reply.result);
    return true;
}

bool RemotePost(uint32_t value, UINT message, WPARAM wParam, LPARAM lParam) {
    WireReply reply{};
    // A post also waits for a reply, so true means the other process accepted the message, not
    // only that it was sent.
    return Exchange(WindowSocket(value), MakeRequest(kWirePost, value, message, wParam, lParam),
                    &reply);
}

bool RemotePing(uint32_t value) {
    WireReply reply{};
    // A ping carries no message: true only means that a window answered with an ok status.
    return Exchange(WindowSocket(value), MakeRequest(kWirePing, value, 0, 0, 0), &reply);
}

uint32_t RemoteFindClass(const std::string& className) {
    WireReply reply{};
    // Class lookups connect to "class-<name>" and take the window value from the reply's result.
    if (!Exchange("class-" + className, MakeRequest(kWireFind, 0, 0, 0, 0), &reply))
        return 0;
    // Only 1..0x7FFFFFFF are accepted; 0, negative or larger results become 0, the same as not
    // found.
    return reply.result > 0 && reply.result <= 0x7FFFFFFF ? static_cast<uint32_t>(reply.result) : 0;
}

} // namespace qb::detail
