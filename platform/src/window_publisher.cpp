// The publisher: one I/O thread per process that accepts connections on the sockets of this
// process's windows and hands messages to the owner threads' queues. Sends are answered by the
// owner thread itself once the window procedure has returned.
#include "platform/peer_credentials.h"
#include "platform/runtime_dir.h"
#include "window_internal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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
// Connections whose request has not fully arrived. Beyond this the oldest is dropped, so that
// clients that connect and then say nothing cannot keep a window from everyone else.
constexpr std::size_t kMaxConnections = 256;
// A client sends its whole request at once; one that has not within this time is stuck.
constexpr std::chrono::seconds kRequestTimeout{5};

using Clock = std::chrono::steady_clock;

struct Listener {
    UniqueFd fd;
    uint32_t window = 0;
    bool isClass = false;
    std::string path;
};

// A listener as the I/O thread polls it, outside the lock.
struct PolledListener {
    int fd;
    uint32_t window;
    bool isClass;
};

struct Connection {
    UniqueFd fd;
    uint32_t window = 0;
    bool isClass = false;
    Clock::time_point deadline;
    WireRequest request{};
    std::size_t received = 0;
};

// A listening socket at `path`; a stale socket left by a dead process is replaced. Invalid with
// errno EADDRINUSE when a live process holds the path.
UniqueFd ListenAt(const std::string& path) {
    sockaddr_un addr;
    if (!FillSocketAddress(path, &addr)) {
        errno = ENAMETOOLONG;
        return UniqueFd();
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        return fd;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            if (listen(fd.get(), 64) == 0)
                return fd;
            break;
        }
        if (errno != EADDRINUSE || attempt > 0 || ProbeSocket(path) != SocketState::Dead) {
            errno = EADDRINUSE;
            break;
        }
        unlink(path.c_str());
    }
    int saved = errno;
    fd.close();
    errno = saved;
    return fd;
}

// Milliseconds until `deadline` for poll, rounded up so that it wakes after it; -1 for none.
int PollTimeout(const std::vector<Connection>& connections) {
    if (connections.empty())
        return -1;
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(connections.front().deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

} // namespace

bool RefusedFromOtherProcess(UINT message, WPARAM wParam) {
    constexpr UINT kQueryEndSession = 0x0011, kEndSession = 0x0016, kNcDestroy = 0x0082;
    constexpr UINT kSysCommand = 0x0112;
    constexpr WPARAM kScClose = 0xF060;
    switch (message) {
    case WM_CLOSE:
    case WM_DESTROY:
    case WM_QUIT:
    case kQueryEndSession:
    case kEndSession:
    case kNcDestroy:
        return true;
    case kSysCommand:
        return (wParam & 0xFFF0) == kScClose;
    default:
        return false;
    }
}

namespace {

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
    void Wake();
    void ReadReady(const std::vector<pollfd>& fds, std::size_t first);
    void AcceptFrom(const PolledListener& listener);
    void DropExpired();
    bool ReadFrom(Connection& connection); // false when the connection is finished with
    void Process(Connection& connection);
    bool HasValueLocked(uint32_t value) const;

    std::mutex mutex_;
    std::vector<Listener> listeners_;
    std::vector<UniqueFd> toClose_;
    std::vector<Connection> connections_; // I/O thread only, oldest first
    UniqueFd wakeFd_;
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

void Publisher::Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(wakeFd_.get(), &one, sizeof one);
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
    for (uint32_t tried = 0; tried < kMaxSlots && !window.fd; ++tried) {
        uint32_t slot = nextSlot_;
        nextSlot_ = nextSlot_ % kMaxSlots + 1;
        uint32_t value = base | slot;
        if (HasValueLocked(value))
            continue;
        std::string path = dir.path + "/hwnd-" + std::to_string(value);
        UniqueFd fd = ListenAt(path);
        if (fd)
            window = Listener{std::move(fd), value, false, path};
        else if (errno != EADDRINUSE) {
            SetLastWindowError("cannot listen at " + path + ": " + std::strerror(errno));
            return 0;
        }
    }
    if (!window.fd) {
        SetLastWindowError("no free window handle for this process");
        return 0;
    }
    const uint32_t value = window.window;
    listeners_.push_back(std::move(window));
    // The class socket stays with the first live window of the class.
    std::string classPath = dir.path + "/class-" + className;
    if (UniqueFd classFd = ListenAt(classPath))
        listeners_.push_back(Listener{std::move(classFd), value, true, classPath});
    if (!started_) {
        started_ = true;
        std::thread([this] { Run(); }).detach();
    } else {
        Wake();
    }
    return value;
}

void Publisher::Unpublish(uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        if (it->window == value) {
            unlink(it->path.c_str());
            toClose_.push_back(std::move(it->fd)); // closed by the I/O thread, which may poll it
            it = listeners_.erase(it);
        } else {
            ++it;
        }
    }
    Wake();
}

void Publisher::UnlinkAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Listener& listener : listeners_)
        unlink(listener.path.c_str());
}

void Publisher::Run() {
    std::vector<pollfd> fds;
    std::vector<PolledListener> polled;
    for (;;) {
        fds.assign(1, pollfd{wakeFd_.get(), POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(mutex_);
            toClose_.clear();
            polled.clear();
            for (const Listener& listener : listeners_)
                polled.push_back(
                    PolledListener{listener.fd.get(), listener.window, listener.isClass});
        }
        for (const PolledListener& listener : polled)
            fds.push_back(pollfd{listener.fd, POLLIN, 0});
        for (const Connection& connection : connections_)
            fds.push_back(pollfd{connection.fd.get(), POLLIN, 0});
        if (poll(fds.data(), fds.size(), PollTimeout(connections_)) < 0)
            continue;
        uint64_t value = 0;
        [[maybe_unused]] ssize_t got = read(wakeFd_.get(), &value, sizeof value);
        // Connections first: accepting may drop old ones and so move them in the list.
        ReadReady(fds, 1 + polled.size());
        for (std::size_t i = 0; i < polled.size(); ++i)
            if (fds[1 + i].revents)
                AcceptFrom(polled[i]);
        DropExpired();
    }
}

void Publisher::ReadReady(const std::vector<pollfd>& fds, std::size_t first) {
    std::vector<Connection> kept;
    for (std::size_t i = 0; i < connections_.size(); ++i) {
        Connection& connection = connections_[i];
        if (!fds[first + i].revents || ReadFrom(connection))
            kept.push_back(std::move(connection));
    }
    connections_.swap(kept);
}

void Publisher::AcceptFrom(const PolledListener& listener) {
    for (;;) {
        UniqueFd fd(accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!fd)
            return;
        // Only processes of our own user may talk to our windows.
        if (!PeerIsUser(fd.get(), geteuid()))
            continue;
        if (connections_.size() >= kMaxConnections)
            connections_.erase(connections_.begin());
        Connection connection;
        connection.fd = std::move(fd);
        connection.window = listener.window;
        connection.isClass = listener.isClass;
        connection.deadline = Clock::now() + kRequestTimeout;
        connections_.push_back(std::move(connection));
    }
}

void Publisher::DropExpired() {
    // Deadlines grow along the list: the expired ones are at its front.
    Clock::time_point now = Clock::now();
    auto firstLive = std::find_if(connections_.begin(), connections_.end(),
                                  [now](const Connection& c) { return c.deadline > now; });
    connections_.erase(connections_.begin(), firstLive);
}

bool Publisher::ReadFrom(Connection& connection) {
    auto* bytes = reinterpret_cast<uint8_t*>(&connection.request);
    ssize_t got = recv(connection.fd.get(), bytes + connection.received,
                       sizeof connection.request - connection.received, 0);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (got <= 0)
        return false;
    connection.received += static_cast<std::size_t>(got);
    if (connection.received < sizeof connection.request)
        return true;
    Process(connection);
    return false;
}

void Publisher::Process(Connection& connection) {
    const WireRequest& request = connection.request;
    UniqueFd fd = std::move(connection.fd);
    if (request.magic != kWireMagic) {
        AnswerRemote(std::move(fd), kWireBadRequest, 0);
        return;
    }
    std::shared_ptr<Window> window = FindLocalWindow(connection.window);
    if (connection.isClass) {
        if (request.kind != kWireFind)
            AnswerRemote(std::move(fd), kWireBadRequest, 0);
        else
            AnswerRemote(std::move(fd), window ? kWireOk : kWireNoWindow,
                         window ? connection.window : 0);
        return;
    }
    if (request.hwnd != connection.window || request.kind == kWireFind) {
        AnswerRemote(std::move(fd), kWireBadRequest, 0);
        return;
    }
    if (!window) {
        AnswerRemote(std::move(fd), kWireNoWindow, 0);
        return;
    }
    const bool delivers = request.kind == kWireSend || request.kind == kWirePost;
    if (delivers && RefusedFromOtherProcess(request.message, static_cast<WPARAM>(request.wParam))) {
        AnswerRemote(std::move(fd), kWireRefused, 0);
        return;
    }
    MSG msg{HwndFromValue(connection.window), request.message, static_cast<WPARAM>(request.wParam),
            static_cast<LPARAM>(request.lParam)};
    if (request.kind == kWirePing) {
        AnswerRemote(std::move(fd), kWireOk, 0);
    } else if (request.kind == kWirePost) {
        bool queued = window->queue->PushPosted(msg);
        AnswerRemote(std::move(fd), queued ? kWireOk : kWireNoWindow, 0);
    } else if (request.kind == kWireSend) {
        // The owner thread answers once its window procedure has returned.
        fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        SentMessage sent;
        sent.msg = msg;
        sent.replyFd = std::move(fd);
        if (!window->queue->PushSent(sent))
            AnswerRemote(std::move(sent.replyFd), kWireNoWindow, 0);
    } else {
        AnswerRemote(std::move(fd), kWireBadRequest, 0);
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
