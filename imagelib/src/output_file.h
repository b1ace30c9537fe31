// Files the library writes: written under a temporary name beside the target and renamed over it
// only when complete, so that a failure (a full disk, a damaged input, a cancel) leaves the target
// as it was. A target that is a symbolic link is written through to the file it names.
#pragma once

#include "c_handles.h"

#include <optional>
#include <string>

namespace plexi {

enum class Replace { Allowed, Never };

class OutputFile {
public:
    // A new temporary file beside `target` (mode as a plain create gives it, or the target's own
    // when it exists). Empty when it cannot be made.
    static std::optional<OutputFile> Begin(const char* target);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless it was committed

    // The descriptor to write to, while this owns it.
    int fd() const { return fd_; }
    // The path the caller named, for messages.
    const std::string& target() const { return target_; }

    // Opens the temporary file for libtiff, which then owns the descriptor; messages name the
    // target. Null when libtiff refuses (after its message).
    TiffHandle OpenTiff();
    // Flushes and closes `tiff` (made by OpenTiff), then commits; false on any failure.
    bool CommitTiff(TiffHandle tiff, Replace replace);
    // Syncs and closes the descriptor, then renames the file into place (with Replace::Never only
    // when nothing is there yet). False on any failure, the target then left as it was.
    bool Commit(Replace replace);

private:
    OutputFile(std::string target, std::string temp, int fd)
        : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
    bool renameIntoPlace(Replace replace);

    std::string target_; // as the caller named it
    std::string place_;  // where the file goes: the target, or the file its link names
    std::string temp_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace plexi
