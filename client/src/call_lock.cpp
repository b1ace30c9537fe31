/*
 * Serialises calls across processes with an exclusive flock on qbcall.lock in the runtime dir,
 * held for as long as the descriptor stays open.
 */
#include "client/call_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qbclient {

bool CallLock::Acquire(const std::string& runtimeDir, bool wait, std::string* error) {
    Release();
    std::string path = runtimeDir + "/qbcall.lock";
    // O_NOFOLLOW makes the open fail if the lock name is a symbolic link.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    int rc;
    // A signal that interrupts the wait just leads to a retry; EWOULDBLOCK can come only when not
    // waiting.
    while ((rc = flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        *error =
            errno == EWOULDBLOCK ? "another call is running" : path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void CallLock::Release() {
    if (fd_ >= 0)
        close(fd_); // closing drops the lock
    fd_ = -1;
}

} // namespace qbclient
