// Files the library writes go through qb::ReplacementFile: written under a temporary name beside
// the target and renamed over it only when complete, so that a failure (a full disk, a damaged
// input, a cancel) leaves the target as it was. What went wrong with the file itself is reported
// through the message path, naming the file.
#pragma once

#include "c_handles.h"

#include "platform/replace_file.h"

#include <optional>
#include <string>

namespace plexi {

enum class Replace { Allowed, Never };

class OutputFile {
public:
    // Starts the file that replaces `target`. With Replace::Never the target must not exist yet:
    // it is claimed at once (an empty file, in one step with the check) and removed again unless
    // the commit puts the whole file in its place. Empty when the file cannot be started.
    static std::optional<OutputFile> Begin(const char* target, Replace replace);
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // the temporary goes, and a claimed target too, unless committed

    // The descriptor to write to, until the commit.
    int fd() const { return file_.fd(); }

    // A libtiff handle writing the file (on a descriptor of its own); messages name the target.
    // Null when libtiff refuses (after its message).
    TiffHandle OpenTiff();
    // Flushes and closes `tiff` (made by OpenTiff), then commits; false on any failure.
    bool CommitTiff(TiffHandle tiff);
    // Puts the whole file in the target's place; false on failure, the target then left as it
    // was.
    bool Commit();

private:
    OutputFile(std::string target, qb::ReplacementFile file, bool claimed)
        : target_(std::move(target)), file_(std::move(file)), claimed_(claimed) {}

    std::string target_; // as the caller named it
    qb::ReplacementFile file_;
    bool claimed_; // the target was created empty by Begin
    bool committed_ = false;
};

} // namespace plexi
