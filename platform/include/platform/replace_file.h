// Replacing a file as a whole: the new content goes to a temporary file beside the target and is
// renamed over it only when complete, so a failure or a crash never leaves a half-written file in
// place of the old one.
//
// Temporaries are named ".<name>.qbtmp-<pid>-XXXXXX" and recorded in a journal under the runtime
// dir while they exist, so that a later run can remove those of a process that died.
#pragma once

#include <optional>
#include <string>

namespace qb {

// The error for a target we may not write; every other error is an errno value.
constexpr int kReplaceReadOnly = 0x10000;

// A short English text for an error of ReplacementFile.
std::string ReplaceErrorText(int error);

class ReplacementFile {
public:
    // Prepares to replace `target`. Symbolic links are followed to the file they end at, which is
    // the one replaced (the links stay). A target that exists must be one we may write (for root:
    // one with a write permission bit), else kReplaceReadOnly; a folder gives EISDIR, a device,
    // pipe or socket EINVAL. On success the temporary exists, open for reading and writing; on
    // failure nothing is left and `error` holds the reason.
    static std::optional<ReplacementFile> Create(const std::string& target, int& error);

    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    // Removes the temporary unless it was committed.
    ~ReplacementFile();

    // The temporary's descriptor: write the whole new content through it. It stays ours: a
    // library that closes what it is given (TIFFFdOpen, fdopen) gets a dup() of it, closed
    // before Commit(). -1 after Commit().
    int fd() const { return fd_; }
    // The temporary file.
    const std::string& path() const { return path_; }
    // The file that Commit() replaces: the end of the link chain, its folder made absolute.
    const std::string& target() const { return target_; }

    // Syncs the temporary, gives it the mode, owner and group of the file it replaces (owner and
    // group as far as we may set them), renames it over the target and syncs the folder.
    // 0, or the errno value of the step that failed; the temporary is gone either way.
    int Commit();

private:
    ReplacementFile() = default;
    void discard();

    std::string path_;
    std::string target_;
    int fd_ = -1;
    bool replacesFile_ = false; // the target existed when we began
    std::string journal_;       // our journal entry, empty when there is none
};

// Removes the temporaries whose owning process has died, as the journal lists them, together
// with their journal entries. Only files that match the temporaries' pattern for that process
// and belong to us are removed. Returns how many temporaries were removed.
int RemoveStaleTemporaries();

} // namespace qb
