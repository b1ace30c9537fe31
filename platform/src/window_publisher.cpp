// The publisher: one I/O thread per process that accepts connections on the sockets of this
// process's windows and hands messages to the owner threads' queues. Sends are answered by the
// owner thread itself once the window procedure has returned.
#include "platform/peer_credentials.h"
#include "platform/runtime_dir.h"
#include "window_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace qb::detail {
namespace {

constexpr uint32_t kMaxSlots = 511;
constexpr std::size_t kMaxConnections = 256;

struct Listener {
    int fd = -1;
    uint32_t window = 0;
    bool isClass = false;
    std::string path;
};

struct Connection {
    int fd = -1;
    uint32_t window = 0;
    bool isClass = false;
    WireRequest request{};
    std::size_t received = 0;
};

bool FillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when a process still listens at `path`.
bool IsLive(const sockaddr_un& addr) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    bool live = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ||
                errno != ECONNREFUSED;
    close(fd);
    return live;
}

// A listening socket at `path`; a stale socket left by a dead process is replaced. -1 with
// errno EADDRINUSE when a live process holds the path.
int ListenAt(const std::string& path) {
    sockaddr_un addr;
    if (!FillAddress(path, &addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            if (listen(fd, 64) == 0)
                return fd;
            break;
        }
        if (errno != EADDRINUSE || attempt > 0 || IsLive(addr)) {
            errno = EADDRINUSE;
            break;
        }
        unlink(path.c_str());
    }
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
}

void Answer(int fd, WireStatus status, int64_t result) {
    WireReply reply{status, 0, result};
    WriteAll(fd, &reply, sizeof reply);
    close(fd);
}

class Publisher {
public:
    static Publisher& Get() {
        static Publisher* publisher = new Publisher; // leaked: lives as long as the process
        return *publisher;
    }

    uint32_t Publish(const std::string& className);
    void Unpublish(uint32_t value);
    void UnlinkAll();

private:
    Publisher();
    void Run();
    void AcceptFrom(const Listener& listener);
    bool ReadFrom(Connection& connection); // false when the connection is finished with
    void Process(Connection& connection);
    bool HasValueLocked(uint32_t value) const;

    std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::vector<int> toClose_;
    std::vector<Connection> connections_; // I/O thread only
    int wakeFd_ = -1;
    bool started_ = false;
    uint32_t nextSlot_ = 1; // 1..kMaxSlots
};

Publisher::Publisher() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    std::atexit([] { Publisher::Get().UnlinkAll(); });
}

bool Publisher::HasValueLocked(uint32_t value) const {
    for (const Listener& listener : listeners_)
        if (listener.window == value && !listener.isClass)
            return true;
    return false;
}

uint32_t Publisher::Publish(const std::string& className) {
    RuntimeDirResult dir = EnsureRuntimeDir();
    if (!dir.ok()) {
        SetLastWindowError(dir.error);
        return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t base = (static_cast<uint32_t>(getpid()) & 0x3FFFFF) << 9;
    Listener window;
    // Slots rotate, so that a handle kept after its window went away does not at once name
    // the next window of this process.
    for (uint32_t tried = 0; tried < kMaxSlots && window.fd < 0; ++tried) {
        uint32_t slot = nextSlot_;
        nextSlot_ = nextSlot_ % kMaxSlots + 1;
        uint32_t value = base | slot;
        if (HasValueLocked(value))
            continue;
        std::string path = dir.path + "/hwnd-" + std::to_string(value);
        int fd = ListenAt(path);
        if (fd >= 0)
            window = Listener{fd, value, false, path};
        else if (errno != EADDRINUSE) {
            SetLastWindowError("cannot listen at " + path + ": " + std::strerror(errno));
            return 0;
        }
    }
    if (window.fd < 0) {
        SetLastWindowError("no free window handle for this process");
        return 0;
    }
    listeners_.push_back(window);
    // The class socket stays with the first live window of the class.
    std::string classPath = dir.path + "/class-" + className;
    int classFd = ListenAt(classPath);
    if (classFd >= 0)
        listeners_.push_back(Listener{classFd, window.window, true, classPath});
    if (!started_) {
        started_ = true;
        std::thread([this] { Run(); }).detach();
    } else {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
    }
    return window.window;
}

void Publisher::Unpublish(uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        if (it->window == value) {
            unlink(it->path.c_str());
            toClose_.push_back(it->fd); // closed by the I/O thread, which may be polling it
            it = listeners_.erase(it);
        } else {
            ++it;
        }
    }
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
}

void Publisher::UnlinkAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Listener& listener : listeners_)
        unlink(listener.path.c_str());
}

void Publisher::Run() {
    std::vector<pollfd> fds;
    std::vector<Listener> polled;
    for (;;) {
        fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int fd : toClose_)
                close(fd);
            toClose_.clear();
            polled = listeners_;
        }
        for (const Listener& listener : polled)
            fds.push_back(pollfd{listener.fd, POLLIN, 0});
        for (const Connection& connection : connections_)
            fds.push_back(pollfd{connection.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0)
            continue;
        uint64_t value = 0;
        [[maybe_unused]] ssize_t got = read(wakeFd_, &value, sizeof value);
        std::size_t index = 1;
        for (const Listener& listener : polled)
            if (fds[index++].revents)
                AcceptFrom(listener);
        std::size_t count = fds.size() - index;
        std::vector<Connection> kept;
        for (std::size_t i = 0; i < count; ++i) {
            Connection& connection = connections_[i];
            if (!fds[index + i].revents || ReadFrom(connection))
                kept.push_back(connection);
        }
        // Connections accepted in this round come after the polled ones.
        kept.insert(kept.end(), connections_.begin() + static_cast<std::ptrdiff_t>(count),
                    connections_.end());
        connections_.swap(kept);
    }
}

void Publisher::AcceptFrom(const Listener& listener) {
    for (;;) {
        int fd = accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        // Only processes of our own user may talk to our windows.
        if (!PeerIsUser(fd, geteuid()) || connections_.size() >= kMaxConnections) {
            close(fd);
            continue;
        }
        connections_.push_back(Connection{fd, listener.window, listener.isClass, {}, 0});
    }
}

bool Publisher::ReadFrom(Connection& connection) {
    auto* bytes = reinterpret_cast<uint8_t*>(&connection.request);
    ssize_t got = recv(connection.fd, bytes + connection.received,
                       sizeof connection.request - connection.received, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (got <= 0) {
        close(connection.fd);
        return false;
    }
    connection.received += static_cast<std::size_t>(got);
    if (connection.received < sizeof connection.request)
        return true;
    Process(connection);
    return false;
}

void Publisher::Process(Connection& connection) {
    const WireRequest& request = connection.request;
    int fd = connection.fd;
    if (request.magic != kWireMagic) {
        Answer(fd, kWireBadRequest, 0);
        return;
    }
    std::shared_ptr<Window> window = FindLocalWindow(connection.window);
    if (connection.isClass) {
        if (request.kind != kWireFind)
            Answer(fd, kWireBadRequest, 0);
        else
            Answer(fd, window ? kWireOk : kWireNoWindow, window ? connection.window : 0);
        return;
    }
    if (request.hwnd != connection.window || request.kind == kWireFind) {
        Answer(fd, kWireBadRequest, 0);
        return;
    }
    if (!window) {
        Answer(fd, kWireNoWindow, 0);
        return;
    }
    MSG msg{HwndFromValue(connection.window), request.message, static_cast<WPARAM>(request.wParam),
            static_cast<LPARAM>(request.lParam)};
    if (request.kind == kWirePing) {
        Answer(fd, kWireOk, 0);
    } else if (request.kind == kWirePost) {
        Answer(fd, window->queue->PushPosted(msg) ? kWireOk : kWireNoWindow, 0);
    } else if (request.kind == kWireSend) {
        // The owner thread answers once its window procedure has returned.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        SentMessage sent;
        sent.msg = msg;
        sent.replyFd = fd;
        if (!window->queue->PushSent(std::move(sent)))
            Answer(fd, kWireNoWindow, 0);
    } else {
        Answer(fd, kWireBadRequest, 0);
    }
}

} // namespace

uint32_t AllocateAndPublish(const std::string& className) {
    return Publisher::Get().Publish(className);
}

void UnpublishWindow(uint32_t value) {
    Publisher::Get().Unpublish(value);
}

} // namespace qb::detail
