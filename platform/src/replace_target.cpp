#include "replace_target.h"

#include "platform/replace_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace qb {
namespace {

constexpr int kMaxLinks = 40; // as the kernel allows before ELOOP

// The link's text, or an errno value in `error`.
std::string readLink(const std::string& path, int& error) {
    std::string text(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), &text[0], text.size());
    if (n < 0) {
        error = errno;
        return {};
    }
    if (static_cast<std::size_t>(n) >= text.size()) {
        error = ENAMETOOLONG;
        return {};
    }
    text.resize(static_cast<std::size_t>(n));
    error = text.empty() ? ENOENT : 0;
    return text;
}

// The path the chain of links starting at `path` ends at.
int followLinks(std::string& path) {
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        if (hops == kMaxLinks)
            return ELOOP;
        int error = 0;
        std::string text = readLink(path, error);
        if (error != 0)
            return error;
        std::string::size_type slash = path.rfind('/');
        path =
            text[0] == '/' || slash == std::string::npos ? text : path.substr(0, slash + 1) + text;
    }
}

} // namespace

int ResolveReplaceTarget(const std::string& path, ReplaceTarget& target) {
    if (path.empty())
        return ENOENT;
    std::string end = path;
    if (int error = followLinks(end))
        return error;
    if (end.back() == '/')
        return EISDIR;
    std::string::size_type slash = end.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : end.substr(0, slash);
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr),
                                                     &std::free);
    if (!real)
        return errno;
    target.folder = real.get();
    target.name = slash == std::string::npos ? end : end.substr(slash + 1);
    target.exists = ::lstat(target.path().c_str(), &target.status) == 0;
    if (!target.exists)
        return errno == ENOENT ? 0 : errno;
    // A device or a pipe is written in place or not at all, never replaced by a file.
    mode_t type = target.status.st_mode & S_IFMT;
    return type == S_IFREG ? 0 : type == S_IFDIR ? EISDIR : EINVAL;
}

int CheckTargetWritable(const ReplaceTarget& target) {
    if (!target.exists)
        return 0;
    if (::faccessat(AT_FDCWD, target.path().c_str(), W_OK, AT_EACCESS) != 0)
        return errno == EACCES || errno == EROFS || errno == EPERM ? kReplaceReadOnly : errno;
    // Root may write any file; a file nobody may write is still read-only to a save.
    if (::geteuid() == 0 && (target.status.st_mode & 0222) == 0)
        return kReplaceReadOnly;
    return 0;
}

} // namespace qb
