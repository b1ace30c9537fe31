// The sending side for windows of other processes: one connection per message.
#include "platform/peer_credentials.h"
#include "platform/runtime_dir.h"
#include "window_internal.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qb::detail {
namespace {

// A connection to the socket `name` in the runtime dir, or -1. The peer must be our own user.
int ConnectTo(const std::string& name) {
    std::string path = RuntimeDirCandidate() + "/" + name;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        SetLastWindowError("socket path too long: " + path);
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetLastWindowError(std::string("socket: ") + std::strerror(errno));
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        SetLastWindowError("no window answers at " + path);
        close(fd);
        return -1;
    }
    if (!PeerIsUser(fd, geteuid())) {
        SetLastWindowError("the window at " + path + " belongs to another user");
        close(fd);
        return -1;
    }
    return fd;
}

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
    ThreadQueue* queue = CurrentQueueIfAny();
    pollfd answer{fd, POLLIN, 0};
    for (;;) {
        if (queue)
            HandlePendingSent();
        if (poll(&answer, 1, 0) > 0)
            break;
        if (queue)
            queue->Wait(fd);
        else if (poll(&answer, 1, -1) < 0 && errno != EINTR)
            return false;
    }
    return ReadAll(fd, reply, sizeof *reply);
}

bool Exchange(const std::string& socketName, const WireRequest& request, WireReply* reply) {
    int fd = ConnectTo(socketName);
    if (fd < 0)
        return false;
    bool ok = WriteAll(fd, &request, sizeof request) && AwaitReply(fd, reply);
    close(fd);
    if (!ok) {
        SetLastWindowError("the window's process went away before it answered");
        return false;
    }
    if (reply->status != kWireOk) {
        SetLastWindowError(reply->status == kWireNoWindow ? "the window no longer exists"
                                                          : "the window refused the request");
        return false;
    }
    return true;
}

std::string WindowSocket(uint32_t value) {
    return "hwnd-" + std::to_string(value);
}

} // namespace

bool WriteAll(int fd, const void* data, std::size_t size) {
    auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReadAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t got = recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool RemoteSend(uint32_t value, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    WireReply reply{};
    if (!Exchange(WindowSocket(value), MakeRequest(kWireSend, value, message, wParam, lParam),
                  &reply))
        return false;
    *result = static_cast<LRESULT>(reply.result);
    return true;
}

bool RemotePost(uint32_t value, UINT message, WPARAM wParam, LPARAM lParam) {
    WireReply reply{};
    return Exchange(WindowSocket(value), MakeRequest(kWirePost, value, message, wParam, lParam),
                    &reply);
}

bool RemotePing(uint32_t value) {
    WireReply reply{};
    return Exchange(WindowSocket(value), MakeRequest(kWirePing, value, 0, 0, 0), &reply);
}

uint32_t RemoteFindClass(const std::string& className) {
    WireReply reply{};
    if (!Exchange("class-" + className, MakeRequest(kWireFind, 0, 0, 0, 0), &reply))
        return 0;
    return reply.result > 0 && reply.result <= 0x7FFFFFFF ? static_cast<uint32_t>(reply.result) : 0;
}

} // namespace qb::detail
