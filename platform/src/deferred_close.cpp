#include "deferred_close.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace qb {
namespace {

// Never destroyed: the thread may still wait on it while the process exits, and a descriptor
// left in the queue then is closed by the exit itself.
struct Closer {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<int> fds;
    bool started = false;

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !fds.empty(); });
            int fd = fds.front();
            fds.pop_front();
            lock.unlock();
            ::close(fd);
            lock.lock();
        }
    }
};

Closer& closer() {
    static Closer* instance = new Closer();
    return *instance;
}

} // namespace

void CloseLater(int fd) {
    if (fd < 0)
        return;
    Closer& c = closer();
    try {
        std::lock_guard<std::mutex> lock(c.mutex);
        if (!c.started) {
            std::thread([&c] { c.run(); }).detach();
            c.started = true;
        }
        c.fds.push_back(fd);
    } catch (const std::exception&) {
        ::close(fd);
        return;
    }
    c.wake.notify_one();
}

} // namespace qb
