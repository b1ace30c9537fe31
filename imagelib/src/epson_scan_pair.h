// An EPSON Scan multi-page file and its companion .ini: the page table, and pages extracted
// into temporary files for decoding. Offsets come from outside and are checked against the
// multi-page file's real size before anything is read.
#pragma once

#include "platform/file_io.h"
#include "platform/profile.h"
#include "platform/temp_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace plexi {

// The page offsets of one page: its image data runs from `page` up to, not including, `thumb`.
// A missing key reads as -1.
struct EpsonPageOffsets {
    int64_t page = -1;
    int64_t thumb = -1;
};

class EpsonCompanion {
public:
    // The companion of `path` (its extension replaced by ".ini"); empty for a null or empty
    // path, a path without extension, or a companion that cannot be read.
    static std::optional<EpsonCompanion> ForFile(const char* path);

    // "PageCount" of section "Description"; -1 when the key is missing.
    int pageCount() const;
    // Offsets of page `number`, counted from 1.
    EpsonPageOffsets offsets(int number) const;

private:
    explicit EpsonCompanion(qb::ProfileFile profile) : profile_(std::move(profile)) {}
    qb::ProfileFile profile_;
};

// The multi-page file, open for reading.
class EpsonPages {
public:
    static std::optional<EpsonPages> Open(const char* path);
    uint64_t size() const { return size_; }
    int fd() const { return fd_.get(); }

private:
    EpsonPages(qb::UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
    qb::UniqueFd fd_;
    uint64_t size_;
};

enum class EpsonPageKind { Jpeg, Tiff };

struct ExtractedPage {
    qb::TempFile file; // deleted when this goes out of scope
    EpsonPageKind kind;
};

// Copies the bytes of one page into a new temporary file. Empty when the offsets are negative,
// reversed, beyond the end of the file or give an empty page, or on a short read or write.
std::optional<ExtractedPage> ExtractEpsonPage(const EpsonPages& pages,
                                              const EpsonPageOffsets& offsets);

} // namespace plexi
