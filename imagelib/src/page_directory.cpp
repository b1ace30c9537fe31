#include "page_directory.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace plexi {
namespace {

// Kept offsets are only trusted while the file is the one they were found in.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec &&
               modified.tv_nsec == other.modified.tv_nsec;
    }
};

// Pages beyond this are found by walking from the last kept one; it bounds what is kept.
constexpr uint32_t kMaxKeptPages = 1u << 16;

struct KeptOffsets {
    std::optional<FileIdentity> file;
    std::vector<uint64_t> offsets; // per page; 0 = not known
};

std::mutex gMutex;
KeptOffsets gKept;

std::optional<FileIdentity> identify(TIFF* tiff) {
    struct stat info {};
    int fd = TIFFFileno(tiff);
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

// The nearest kept page at or before `page` and its offset; {0, 0} when none is kept.
std::pair<uint32_t, uint64_t> nearestKept(const FileIdentity& file, uint32_t page) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gKept.file || !(*gKept.file == file))
        return {0, 0};
    size_t end = std::min<size_t>(size_t{page} + 1, gKept.offsets.size());
    for (auto p = static_cast<uint32_t>(end); p-- > 0;)
        if (gKept.offsets[p] != 0)
            return {p, gKept.offsets[p]};
    return {0, 0};
}

void keep(const FileIdentity& file, uint32_t page, uint64_t offset) {
    if (page >= kMaxKeptPages || offset == 0)
        return;
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gKept.file || !(*gKept.file == file))
        gKept = KeptOffsets{file, {}};
    if (gKept.offsets.size() <= page)
        gKept.offsets.resize(page + 1, 0);
    gKept.offsets[page] = offset;
}

// From the current directory, page `from`, forward to `page`.
bool walkForward(TIFF* tiff, uint32_t from, uint32_t page) {
    for (uint32_t p = from; p < page; ++p)
        if (!TIFFReadDirectory(tiff))
            return false;
    return true;
}

} // namespace

bool SetPageDirectory(TIFF* tiff, uint32_t page) {
    std::optional<FileIdentity> file = identify(tiff);
    std::pair<uint32_t, uint64_t> start{0, 0};
    if (file)
        start = nearestKept(*file, page);
    // Past a kept page the chain is the file's own: a page missing or damaged there is missing
    // or damaged from the first page too.
    bool found = start.second != 0 && TIFFSetSubDirectory(tiff, start.second)
                     ? walkForward(tiff, start.first, page)
                     : TIFFSetDirectory(tiff, static_cast<tdir_t>(page)) != 0;
    if (found && file)
        keep(*file, page, TIFFCurrentDirOffset(tiff));
    return found;
}

} // namespace plexi
