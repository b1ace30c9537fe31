// Addresses of the runtime dir's sockets, and whether anyone still listens at one.
#include "window_internal.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>

namespace qb::detail {

bool FillSocketAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

SocketState ProbeSocket(const std::string& path) {
    sockaddr_un addr;
    if (!FillSocketAddress(path, &addr))
        return SocketState::Unknown;
    // Non-blocking: a listener with a full backlog is busy, not dead, and must not stall us.
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return SocketState::Unknown;
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS)
        return SocketState::Live;
    return errno == ECONNREFUSED ? SocketState::Dead : SocketState::Unknown;
}

} // namespace qb::detail
