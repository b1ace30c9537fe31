// The per-user directory where windows publish their sockets and named mappings live.
// Chosen from, in order: an explicit setting (a program's --runtime-dir), $QB_RUNTIME_DIR,
// $XDG_RUNTIME_DIR/quillboard, /tmp/quillboard-<uid>. A missing one is created with mode 0700.
// An existing one is never changed: it is refused (the error names it) unless it is a real
// directory owned by the current user with no access for group or others.
#pragma once

#include <string>

namespace qb {

struct RuntimeDirResult {
    std::string path;  // set when usable
    std::string error; // set otherwise
    bool ok() const { return error.empty(); }
};

// Overrides the environment for this process (an empty path removes the override).
void SetRuntimeDir(const std::string& path);
// The directory the rule chooses, without touching the file system.
std::string RuntimeDirCandidate();
// Creates the directory (or checks an existing one) and returns it; the error is ready to print.
RuntimeDirResult EnsureRuntimeDir();
// Same for a subdirectory of it (one path component), also 0700.
RuntimeDirResult EnsureRuntimeSubdir(const std::string& name);

} // namespace qb
