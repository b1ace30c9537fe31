#include "platform/runtime_tidy.h"

#include "platform/handles.h"
#include "platform/runtime_dir.h"
#include "window_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>

namespace qb {
namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() > suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The directory at `path`, opened without following a symbolic link.
UniqueFd OpenDir(const std::string& path) {
    return UniqueFd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Our own entry `name` in `dir` of the given type; its identity in *st.
bool OwnEntry(int dir, const std::string& name, mode_t type, struct stat* st) {
    return fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0 &&
           (st->st_mode & S_IFMT) == type && st->st_uid == geteuid();
}

// Calls `visit` with each entry name of the directory `dir` (which stays open).
template <typename Visit> void ForEachEntry(int dir, Visit visit) {
    UniqueFd listing(dup(dir));
    if (!listing)
        return;
    DirHandle stream(fdopendir(listing.get()));
    if (!stream)
        return;
    listing.release(); // the stream owns it now
    while (dirent* entry = readdir(stream.get()))
        visit(std::string(entry->d_name));
}

// The process number a file name "<digits><suffix>" carries; 0 when it has none.
pid_t PidOf(const std::string& name, const std::vector<std::string>& suffixes) {
    for (const std::string& suffix : suffixes) {
        if (suffix.empty() || !EndsWith(name, suffix))
            continue;
        std::string digits = name.substr(0, name.size() - suffix.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return 0;
        return static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
    }
    return 0;
}

} // namespace

std::vector<std::string> TidyRuntimeDir() {
    std::vector<std::string> removed;
    RuntimeDirResult base = EnsureRuntimeDir();
    if (!base.ok())
        return removed;
    UniqueFd dir = OpenDir(base.path);
    if (!dir)
        return removed;
    ForEachEntry(dir.get(), [&](const std::string& name) {
        struct stat before {
        }, now{};
        if ((!StartsWith(name, "hwnd-") && !StartsWith(name, "class-")) ||
            !OwnEntry(dir.get(), name, S_IFSOCK, &before) ||
            detail::ProbeSocket(base.path + "/" + name) != detail::SocketState::Dead)
            return;
        // A publisher may have replaced the dead socket by a live one meanwhile: keep that one.
        if (OwnEntry(dir.get(), name, S_IFSOCK, &now) && now.st_ino == before.st_ino &&
            now.st_dev == before.st_dev && unlinkat(dir.get(), name.c_str(), 0) == 0)
            removed.push_back(name);
    });
    return removed;
}

std::vector<std::string> TidyEndedProcessFiles(const std::string& subdir,
                                               const std::vector<std::string>& suffixes) {
    std::vector<std::string> removed;
    RuntimeDirResult base = EnsureRuntimeDir();
    if (!base.ok() || subdir.empty() || subdir == "." || subdir == ".." ||
        subdir.find('/') != std::string::npos)
        return removed;
    UniqueFd dir = OpenDir(base.path + "/" + subdir);
    struct stat st {};
    if (!dir || fstat(dir.get(), &st) != 0 || st.st_uid != geteuid())
        return removed;
    ForEachEntry(dir.get(), [&](const std::string& name) {
        pid_t pid = PidOf(name, suffixes);
        struct stat file {};
        if (pid <= 0 || pid == getpid() || !OwnEntry(dir.get(), name, S_IFREG, &file))
            return;
        if (kill(pid, 0) != 0 && errno == ESRCH && unlinkat(dir.get(), name.c_str(), 0) == 0)
            removed.push_back(name);
    });
    return removed;
}

} // namespace qb
