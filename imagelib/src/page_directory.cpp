#include "page_directory.h"
#include "kept_file_view.h"
#include "tiff_layout.h"

#include "platform/file_identity.h"
#include "platform/sinks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace plexi {

// How the chain of directories ends, as far as it has been followed.
enum class ChainEnd { NotYet, Last, Broken };

struct KeptFile {
    qb::FileIdentity identity;
    std::unique_ptr<KeptFileView> file; // the handle maps the file through it
    TiffHandle tiff;
    std::unique_ptr<TiffMessageRoute> route; // the handle's messages go through it
    std::vector<uint64_t> offsets;           // the pages' directories, in order
    std::unordered_set<uint64_t> seen;       // the same, to refuse a chain that loops back
    std::optional<uint64_t> lastLink;        // the last directory's link, once read
    ChainEnd end = ChainEnd::NotYet;
    std::string broken;    // why the page after the last one cannot be read
    bool numbered = false; // libtiff has walked the chain to number the directories
};

namespace {

std::mutex gMutex;
std::optional<KeptFile> gKept;

// Where directory links are read from: the kept file's view, or the file itself.
struct LinkSource {
    TIFF* tiff;
    const KeptFileView* file;
};

// An unsigned number of `bytes` bytes (at most 8) at `at`, in the file's byte order.
bool readNumber(const LinkSource& source, uint64_t at, size_t bytes, uint64_t& value) {
    uint8_t raw[8];
    if (bytes > sizeof raw || at > uint64_t(INT64_MAX) - bytes)
        return false;
    if (source.file) {
        if (!source.file->ReadAt(at, raw, bytes))
            return false;
    } else {
        int fd = TIFFFileno(source.tiff);
        if (fd < 0 || pread(fd, raw, bytes, static_cast<off_t>(at)) != static_cast<ssize_t>(bytes))
            return false;
    }
    value = NumberFromBytes(raw, bytes, TIFFIsBigEndian(source.tiff) != 0);
    return true;
}

std::optional<uint64_t> nextLink(const LinkSource& source, uint64_t offset) {
    auto [countBytes, entryBytes, linkBytes] = DirectoryLayout::Of(TIFFIsBigTIFF(source.tiff) != 0);
    // More entries than a 16-bit count holds are not a directory libtiff reads either.
    constexpr uint64_t kMaxEntries = 65535;
    uint64_t entries = 0, link = 0;
    if (!readNumber(source, offset, countBytes, entries) || entries == 0 || entries > kMaxEntries ||
        offset > uint64_t(INT64_MAX) - countBytes - entries * entryBytes)
        return std::nullopt;
    uint64_t at = offset + countBytes + entries * entryBytes;
    if (!readNumber(source, at, linkBytes, link))
        return std::nullopt;
    return link;
}

// Opens `path` as libtiff's TIFFOpen would, reporting the same messages, and keeps the identity
// of what it opened.
std::optional<KeptFile> openKept(const char* path, TiffMessages messages) {
    KeptFile kept;
    kept.route = std::make_unique<TiffMessageRoute>();
    kept.route->messages = messages;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (messages == TiffMessages::Shown)
            qb::ShowMessageBox("TIFFOpen Error", std::string(path) + ": " + std::strerror(errno),
                               qb::MessageIcon::Exclamation);
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    kept.file = std::make_unique<KeptFileView>(fd, static_cast<uint64_t>(info.st_size));
    TiffOpenOptionsHandle options = MakeTiffOpenOptions(kept.route.get(), kMaxLibtiffAllocation);
    kept.tiff.reset(options ? kept.file->OpenTiff(path, options.get()) : nullptr);
    if (!kept.tiff)
        return std::nullopt;
    kept.identity = qb::FileIdentity::Of(info);
    kept.offsets.push_back(TIFFCurrentDirOffset(kept.tiff.get()));
    kept.seen.insert(kept.offsets.back());
    return kept;
}

// libtiff numbers a directory found by offset by walking the whole chain the first time it meets
// one; walked first, once and quietly, a break further on is not blamed on the page asked for.
// Ours is reported when a page at or past it is asked for.
void numberDirectories(KeptFile& kept) {
    if (kept.numbered)
        return;
    TiffMessages messages = kept.route->messages;
    kept.route->messages = TiffMessages::Silent;
    TIFFNumberOfDirectories(kept.tiff.get());
    kept.route->messages = messages;
    kept.numbered = true;
}

// The kept file when `path` still names it unchanged, else `path` opened afresh.
KeptFile* keptFile(const char* path, TiffMessages messages) {
    struct stat info {};
    if (gKept && ::stat(path, &info) == 0 && gKept->identity == qb::FileIdentity::Of(info)) {
        gKept->route->messages = messages;
        return &*gKept;
    }
    gKept.reset();
    gKept = openKept(path, messages);
    return gKept ? &*gKept : nullptr;
}

std::string pastTheEnd(uint64_t offset, off_t size) {
    return "its directory at byte " + std::to_string(offset) + " lies past the end of the file (" +
           std::to_string(size) + " bytes): the file is cut short or damaged";
}

// Follows the chain by one directory; false once it has ended.
bool extendChain(KeptFile& kept) {
    if (kept.end != ChainEnd::NotYet)
        return false;
    LinkSource source{kept.tiff.get(), kept.file.get()};
    std::optional<uint64_t> link =
        kept.lastLink ? kept.lastLink : nextLink(source, kept.offsets.back());
    if (link && *link == 0) {
        kept.end = ChainEnd::Last;
        return false;
    }
    // A directory whose link cannot be read is cut short; a link we cannot read ourselves names a
    // page that libtiff cannot read either.
    uint64_t next = link ? *link : 0;
    std::optional<uint64_t> after = link ? nextLink(source, next) : std::nullopt;
    if (!after) {
        kept.end = ChainEnd::Broken;
        if (!link)
            kept.broken = "the directory of the page before it is cut short";
        else if (next >= uint64_t(kept.identity.size))
            kept.broken = pastTheEnd(next, kept.identity.size);
        else
            kept.broken = "its directory at byte " + std::to_string(next) + " is cut short";
        return false;
    }
    if (kept.offsets.size() >= kMaxPages) {
        kept.end = ChainEnd::Broken;
        kept.broken = "the file names more than " + std::to_string(kMaxPages) + " pages";
        return false;
    }
    if (!kept.seen.insert(next).second) {
        kept.end = ChainEnd::Broken;
        kept.broken = "the chain of pages loops back to an earlier page";
        return false;
    }
    kept.offsets.push_back(next);
    kept.lastLink = after;
    return true;
}

// Follows the chain until `page` is known or it ends.
bool reachPage(KeptFile& kept, uint32_t page) {
    while (page >= kept.offsets.size())
        if (!extendChain(kept))
            return false;
    return true;
}

void reportBroken(const char* path, const KeptFile& kept) {
    if (kept.route->messages != TiffMessages::Shown)
        return;
    qb::ShowMessageBox(std::string(path) + " Error",
                       "Page " + std::to_string(kept.offsets.size() + 1) + ": " + kept.broken,
                       qb::MessageIcon::Exclamation);
}

} // namespace

std::optional<uint64_t> NextDirectoryLink(TIFF* tiff, uint64_t offset) {
    return nextLink(LinkSource{tiff, nullptr}, offset);
}

TIFF* KeptPage::tiff() const {
    return kept_->tiff.get();
}

const KeptFileView& KeptPage::file() const {
    return *kept_->file;
}

uint64_t KeptPage::directoryOffset() const {
    return kept_->offsets[static_cast<size_t>(page_)];
}

bool KeptPage::ReadDirectory() {
    numberDirectories(*kept_);
    // Read again even when it is current: a load may have changed the directory's codec settings.
    kept_->route->page = page_;
    return TIFFSetSubDirectory(kept_->tiff.get(), directoryOffset()) != 0;
}

KeptPage OpenKeptPage(const char* path, int32_t page, TiffMessages messages, DirectoryRead read) {
    KeptPage result;
    if (!path || page < 0)
        return result;
    result.lock_ = std::unique_lock<std::mutex>(gMutex);
    KeptFile* kept = keptFile(path, messages);
    if (!kept)
        return result;
    kept->route->page = -1;
    if (!reachPage(*kept, static_cast<uint32_t>(page))) {
        if (kept->end == ChainEnd::Broken)
            reportBroken(path, *kept);
        return result;
    }
    result.kept_ = kept;
    result.page_ = page;
    if (read == DirectoryRead::Now && !result.ReadDirectory())
        result.kept_ = nullptr;
    return result;
}

int32_t CountKeptPages(const char* path) {
    if (!path)
        return 0;
    std::lock_guard<std::mutex> lock(gMutex);
    KeptFile* kept = keptFile(path, TiffMessages::Shown);
    if (!kept)
        return 0;
    kept->route->page = -1;
    while (extendChain(*kept)) {
    }
    auto pages = static_cast<int32_t>(kept->offsets.size());
    if (kept->end != ChainEnd::Broken)
        return pages;
    reportBroken(path, *kept);
    return pages + 1;
}

void ForgetKeptFile() {
    std::lock_guard<std::mutex> lock(gMutex);
    gKept.reset();
}

} // namespace plexi
