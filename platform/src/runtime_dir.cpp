/*
 * Picks a per-user runtime directory and makes sure it is a private directory owned by the
 * effective user before handing back its path. The candidate comes from an override set by
 * SetRuntimeDir, then QB_RUNTIME_DIR, then XDG_RUNTIME_DIR plus "/quillboard", then
 * "/tmp/quillboard-<euid>". EnsurePrivateDir checks whichever path wins, and EnsureRuntimeSubdir
 * checks the base before its single-component child. The override is guarded by a mutex; the
 * environment is read again on each call.
 */
#include "platform/runtime_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qb {
namespace {

std::mutex g_mutex;
std::string g_override;

std::string EnvValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Creates `path` with mode 0700 if missing. An existing one is used only as it is: our own real
// directory that nobody else may enter. It may be shared with others (a 1777 /tmp), so we
// never change its mode.
RuntimeDirResult EnsurePrivateDir(const std::string& path) {
    if (path.empty())
        return {"", "runtime dir: empty path"};
    // Creating first and inspecting afterwards means an existing entry is never trusted by name
    // alone; on EEXIST the checks below decide.
    bool created = mkdir(path.c_str(), 0700) == 0;
    if (!created && errno != EEXIST)
        return {"", "runtime dir " + path + ": " + std::strerror(errno)};
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {"", "runtime dir " + path + ": " + std::strerror(errno)};
    if (!S_ISDIR(st.st_mode))
        return {"", "runtime dir " + path + " is not a directory"};
    if (st.st_uid != geteuid())
        return {"", "runtime dir " + path + " belongs to another user"};
    // Only a directory made here is chmodded, since the umask may have cleared owner bits (umask
    // 0200 leaves 0500).
    if (created && (st.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0)
        return {"", "runtime dir " + path + ": " + std::strerror(errno)};
    if (!created && (st.st_mode & 077) != 0)
        return {"", "runtime dir " + path + " is open to other users (mode " +
                        ModeText(st.st_mode) + "); use a directory of mode 0700"};
    return {path, ""};
}

} // namespace

void SetRuntimeDir(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_override = path;
}

std::string RuntimeDirCandidate() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_override.empty())
            return g_override;
    }
    std::string dir = EnvValue("QB_RUNTIME_DIR");
    if (!dir.empty())
        return dir;
    dir = EnvValue("XDG_RUNTIME_DIR");
    if (!dir.empty())
        return dir + "/quillboard";
    return "/tmp/quillboard-" + std::to_string(geteuid());
}

RuntimeDirResult EnsureRuntimeDir() {
    return EnsurePrivateDir(RuntimeDirCandidate());
}

RuntimeDirResult EnsureRuntimeSubdir(const std::string& name) {
    // Refuses names that would leave the base or nest, such as "..", "" or "a/b".
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return {"", "runtime dir: bad subdirectory name"};
    RuntimeDirResult base = EnsureRuntimeDir();
    if (!base.ok())
        return base;
    return EnsurePrivateDir(base.path + "/" + name);
}

} // namespace qb
