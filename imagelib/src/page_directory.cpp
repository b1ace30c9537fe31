#include "page_directory.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace plexi {
namespace {

// Kept offsets are only trusted while the file is the one they were found in. A rewrite, or a
// copy that restores the modification time, still moves the change time on.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               sameTime(modified, other.modified) && sameTime(changed, other.changed);
    }
    static bool sameTime(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }
};

// Bounds what is kept; later pages are found from the first one.
constexpr size_t kMaxKeptPages = size_t{1} << 16;

// The directories of the file's first pages, in order, as libtiff found them: a chain with no
// loop, since every directory added is checked against those before it.
struct KeptChain {
    std::optional<FileIdentity> file;
    std::vector<uint64_t> offsets;
    std::unordered_set<uint64_t> seen;

    void add(uint64_t offset) {
        if (offsets.size() < kMaxKeptPages) {
            offsets.push_back(offset);
            seen.insert(offset);
        }
    }
};

// Plexi calls do not overlap; the lock only keeps a caller who breaks that rule safe.
std::mutex gMutex;
KeptChain gKept;

std::optional<FileIdentity> identify(TIFF* tiff) {
    struct stat info {};
    int fd = TIFFFileno(tiff);
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// An unsigned number of `bytes` bytes (at most 8) at `at`, in the file's byte order.
bool readNumber(TIFF* tiff, uint64_t at, size_t bytes, uint64_t& value) {
    uint8_t raw[8];
    int fd = TIFFFileno(tiff);
    if (fd < 0 || bytes > sizeof raw || at > uint64_t(INT64_MAX) - bytes ||
        pread(fd, raw, bytes, static_cast<off_t>(at)) != static_cast<ssize_t>(bytes))
        return false;
    bool bigEndian = TIFFIsBigEndian(tiff) != 0;
    value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = value << 8 | raw[bigEndian ? i : bytes - 1 - i];
    return true;
}

// The page after the last kept one: the directory its link names, if any, unless that leads back
// into the chain (libtiff would refuse such a loop when walking from the first page). A link that
// cannot be read is left to libtiff, which reports what is wrong with it.
bool readNextPage(TIFF* tiff, const KeptChain& chain) {
    std::optional<uint64_t> link = NextDirectoryLink(tiff, chain.offsets.back());
    if (link)
        return *link != 0 && chain.seen.count(*link) == 0 && TIFFSetSubDirectory(tiff, *link);
    return TIFFSetSubDirectory(tiff, chain.offsets.back()) && TIFFReadDirectory(tiff) &&
           chain.seen.count(TIFFCurrentDirOffset(tiff)) == 0;
}

} // namespace

std::optional<uint64_t> NextDirectoryLink(TIFF* tiff, uint64_t offset) {
    bool big = TIFFIsBigTIFF(tiff) != 0;
    size_t countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, linkBytes = big ? 8 : 4;
    // More entries than a 16-bit count holds are not a directory libtiff reads either.
    constexpr uint64_t kMaxEntries = 65535;
    uint64_t entries = 0, link = 0;
    if (!readNumber(tiff, offset, countBytes, entries) || entries == 0 || entries > kMaxEntries ||
        offset > uint64_t(INT64_MAX) - countBytes - entries * entryBytes)
        return std::nullopt;
    uint64_t at = offset + countBytes + entries * entryBytes;
    if (!readNumber(tiff, at, linkBytes, link))
        return std::nullopt;
    return link;
}

bool SetPageDirectory(TIFF* tiff, uint32_t page) {
    std::optional<FileIdentity> file = identify(tiff);
    if (!file)
        return TIFFSetDirectory(tiff, static_cast<tdir_t>(page)) != 0;
    std::lock_guard<std::mutex> lock(gMutex);
    if (!(gKept.file == file))
        gKept = KeptChain{file, {}, {}};
    if (page < gKept.offsets.size())
        return TIFFSetSubDirectory(tiff, gKept.offsets[page]) != 0;
    bool next = page == gKept.offsets.size();
    bool found = next && page > 0 ? readNextPage(tiff, gKept)
                                  : TIFFSetDirectory(tiff, static_cast<tdir_t>(page)) != 0;
    // Only the next page joins, so that the kept pages stay the file's first ones.
    if (found && next)
        gKept.add(TIFFCurrentDirOffset(tiff));
    return found;
}

} // namespace plexi
