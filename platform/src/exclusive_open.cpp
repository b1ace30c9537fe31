#include "platform/exclusive_open.h"

#include "platform/file_attributes.h"
#include "platform/file_io.h"
#include "platform/process_list.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// "major:minor" in hexadecimal, as /proc/locks and /proc/<pid>/maps print a device.
std::string deviceText(dev_t dev) {
    char text[32];
    std::snprintf(text, sizeof text, "%02x:%02x", ::major(dev), ::minor(dev));
    return text;
}

enum class Look { No, Yes, Unreadable };

Look descriptorsRefer(const std::string& folder, const struct stat& target, int skipFd) {
    DirHandle dir(opendir((folder + "/fd").c_str()));
    if (!dir)
        return errno == ENOENT || errno == ESRCH ? Look::No : Look::Unreadable;
    while (dirent* entry = readdir(dir.get())) {
        if (!isNumber(entry->d_name) || std::atoi(entry->d_name) == skipFd)
            continue;
        struct stat st;
        if (::stat((folder + "/fd/" + entry->d_name).c_str(), &st) == 0 &&
            st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return Look::Yes;
    }
    return Look::No;
}

// A mapping outlives the descriptor it was made from.
Look mappingsRefer(const std::string& folder, const struct stat& target) {
    StdioFile maps(std::fopen((folder + "/maps").c_str(), "re"));
    if (!maps)
        return errno == ENOENT || errno == ESRCH ? Look::No : Look::Unreadable;
    const std::string device = deviceText(target.st_dev);
    // start-end perms offset dev inode [path]; a longer path is read on as a line of its own,
    // which cannot match.
    char line[4096];
    while (std::fgets(line, sizeof line, maps.get())) {
        char dev[16];
        unsigned long long inode = 0;
        if (std::sscanf(line, "%*s %*s %*s %15s %llu", dev, &inode) == 2 &&
            inode == target.st_ino && device == dev)
            return Look::Yes;
    }
    return Look::No;
}

Look processRefers(const char* pid, const struct stat& target, int skipFd) {
    auto status = ReadProcessStatus(std::atoi(pid));
    if (!status || status->kernelThread || status->state == 'Z' || status->state == 'X')
        return Look::No; // gone, or holds no files
    const std::string folder = std::string("/proc/") + pid;
    Look descriptors = descriptorsRefer(folder, target, skipFd);
    if (descriptors == Look::Yes)
        return Look::Yes;
    // Mappings where we may read them; a process whose descriptors we may see but not its
    // mappings (one that forbids being traced) is taken as looked at.
    if (mappingsRefer(folder, target) == Look::Yes)
        return Look::Yes;
    return descriptors;
}

// Locks and leases are listed for everyone, whoever holds them: "N: KIND MODE TYPE pid
// major:minor:inode start end", blocked requests with "->" after the number.
bool lockedByOthers(const struct stat& target) {
    StdioFile locks(std::fopen("/proc/locks", "re"));
    if (!locks)
        return false;
    const std::string file = deviceText(target.st_dev) + ":" + std::to_string(target.st_ino);
    const std::string self = std::to_string(::getpid());
    char line[512];
    while (std::fgets(line, sizeof line, locks.get())) {
        std::istringstream fields(line);
        std::string previous, field;
        while (fields >> field) {
            if (field == file) {
                if (previous != self)
                    return true;
                break;
            }
            previous = field;
        }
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

OtherOpens FindOtherOpens(const std::string& path, int ownFd) {
    struct stat target;
    if (::stat(path.c_str(), &target) != 0)
        return OtherOpens::None;
    if (lockedByOthers(target))
        return OtherOpens::Found;
    DirHandle proc(opendir("/proc"));
    if (!proc)
        return OtherOpens::Unknown;
    const std::string self = std::to_string(::getpid());
    bool unreadable = false;
    while (dirent* entry = readdir(proc.get())) {
        if (!isNumber(entry->d_name))
            continue;
        int skip = self == entry->d_name ? ownFd : -1;
        Look look = processRefers(entry->d_name, target, skip);
        if (look == Look::Yes)
            return OtherOpens::Found;
        unreadable = unreadable || look == Look::Unreadable;
    }
    return unreadable ? OtherOpens::Unknown : OtherOpens::None;
}

bool IsOpenByAnyProcess(const std::string& path, int ownFd) {
    return FindOtherOpens(path, ownFd) == OtherOpens::Found;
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
    return FindOtherOpens(path, fd.get()) == OtherOpens::None;
}

} // namespace qb
