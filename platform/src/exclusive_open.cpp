#include "platform/exclusive_open.h"

#include "platform/file_attributes.h"
#include "platform/file_io.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qb {
namespace {

bool isNumber(const char* name) {
    if (!*name)
        return false;
    for (; *name; ++name)
        if (*name < '0' || *name > '9')
            return false;
    return true;
}

bool processHasOpen(const std::string& pid, dev_t dev, ino_t ino, int skipFd) {
    std::string folder = "/proc/" + pid + "/fd";
    DirHandle dir(opendir(folder.c_str()));
    if (!dir)
        return false; // gone, or not ours to look at
    while (dirent* entry = readdir(dir.get())) {
        if (!isNumber(entry->d_name) || std::atoi(entry->d_name) == skipFd)
            continue;
        struct stat st;
        if (::stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && st.st_dev == dev &&
            st.st_ino == ino)
            return true;
    }
    return false;
}

// Takes a write lease and gives it up at once. Someone opening the file meanwhile breaks the lease
// with a signal (SIGIO, fatal by default): it is aimed at this thread, blocked, and taken back
// here; it means the file is open elsewhere after all. `error` is 0 when the lease was broken.
bool tryWriteLease(int fd, int& error) {
    sigset_t io, previous;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    pthread_sigmask(SIG_BLOCK, &io, &previous);
    f_owner_ex owner{F_OWNER_TID, ::gettid()};
    bool leased = ::fcntl(fd, F_SETOWN_EX, &owner) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    error = leased ? 0 : errno;
    if (leased)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    const struct timespec none = {0, 0};
    bool broken = false;
    while (sigtimedwait(&io, nullptr, &none) == SIGIO)
        broken = true;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return leased && !broken;
}

} // namespace

bool IsOpenByAnyProcess(const std::string& path, int ownFd) {
    struct stat target;
    if (::stat(path.c_str(), &target) != 0)
        return false;
    const std::string self = std::to_string(::getpid());
    DirHandle proc(opendir("/proc"));
    if (!proc)
        return false;
    while (dirent* entry = readdir(proc.get())) {
        if (!isNumber(entry->d_name))
            continue;
        int skip = self == entry->d_name ? ownFd : -1;
        if (processHasOpen(entry->d_name, target.st_dev, target.st_ino, skip))
            return true;
    }
    return false;
}

bool CanOpenExclusive(const std::string& path) {
    // A read-only file does not open for writing, even for a user whom the system would let.
    auto attributes = GetFileAttributes(path);
    if (!attributes || (*attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    int leaseError = 0;
    if (tryWriteLease(fd.get(), leaseError))
        return true;
    if (leaseError == EAGAIN || leaseError == EBUSY || leaseError == 0)
        return false;
    // No leases here (file system, ownership): look at the open descriptors instead.
    return !IsOpenByAnyProcess(path, fd.get());
}

} // namespace qb
