/*
 * Reads an EPSON Scan page table from the companion .ini and copies single pages out of the
 * multi-page file into temporary files. EpsonCompanion::ForFile loads the profile and offsets()
 * gives the byte range of a page. EpsonPages::Open supplies the descriptor and the real file size.
 * ExtractEpsonPage checks the range against that size, copies it in chunks with pread, and tags it
 * as JPEG or TIFF from its signature bytes.
 */
#include "epson_scan_pair.h"
#include "file_extension.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace plexi {
namespace {

constexpr char kSection[] = "Description";
// The system's temporary-file call uses the first three characters of "~tif".
constexpr char kTempPrefix[] = "~ti";
constexpr size_t kCopyChunk = 64 * 1024;
constexpr uint64_t kSignatureOffset = 6;
constexpr char kJfif[4] = {'J', 'F', 'I', 'F'};

// Retries on EINTR and continues after partial reads; it returns false on an error or on end of
// file before all `bytes` arrive. pread leaves the descriptor's position alone, so one descriptor
// serves every page.
bool readAt(int fd, uint8_t* data, size_t bytes, uint64_t offset) {
    while (bytes > 0) {
        ssize_t got = ::pread(fd, data, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        bytes -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Streams the page through a small buffer: the page size never decides an allocation.
bool copyRange(int from, int to, uint64_t offset, uint64_t bytes) {
    // 64 KiB on the stack whatever the page size.
    uint8_t chunk[kCopyChunk];
    while (bytes > 0) {
        size_t n = bytes < kCopyChunk ? static_cast<size_t>(bytes) : kCopyChunk;
        if (!readAt(from, chunk, n, offset) || !qb::WriteAll(to, chunk, n))
            return false;
        offset += n;
        bytes -= n;
    }
    return true;
}

} // namespace

std::optional<EpsonCompanion> EpsonCompanion::ForFile(const char* path) {
    if (!path || !*path)
        return std::nullopt;
    std::string_view name(path);
    auto dot = FindExtension(name);
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::optional<qb::ProfileFile> profile =
        qb::ProfileFile::Load(std::string(name.substr(0, dot)) + ".ini");
    if (!profile)
        return std::nullopt;
    return EpsonCompanion(std::move(*profile));
}

int EpsonCompanion::pageCount() const {
    return profile_.GetInt(kSection, "PageCount", -1);
}

EpsonPageOffsets EpsonCompanion::offsets(int number) const {
    char pageKey[24];
    char thumbKey[24];
    // Keys have at least two digits: page 3 reads "Page03" and "Thum03", and page 100 reads
    // "Page100".
    std::snprintf(pageKey, sizeof pageKey, "Page%02d", number);
    std::snprintf(thumbKey, sizeof thumbKey, "Thum%02d", number);
    return EpsonPageOffsets{profile_.GetInt(kSection, pageKey, -1),
                            profile_.GetInt(kSection, thumbKey, -1)};
}

std::optional<EpsonPages> EpsonPages::Open(const char* path) {
    qb::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat info;
    // Only regular files are accepted, so st_size is a real byte count to check offsets against.
    if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return EpsonPages(std::move(fd), static_cast<uint64_t>(info.st_size));
}

std::optional<ExtractedPage> ExtractEpsonPage(const EpsonPages& pages,
                                              const EpsonPageOffsets& offsets) {
    if (offsets.page < 0 || offsets.thumb <= offsets.page)
        return std::nullopt;
    uint64_t begin = static_cast<uint64_t>(offsets.page);
    uint64_t end = static_cast<uint64_t>(offsets.thumb);
    // Besides the page end, the 4 signature bytes at offset 6 from the page start must lie inside
    // the file.
    if (end > pages.size() || begin + kSignatureOffset + sizeof kJfif > pages.size())
        return std::nullopt;
    std::optional<qb::TempFile> temp = qb::TempFile::Create(kTempPrefix);
    if (!temp)
        return std::nullopt;
    uint8_t signature[sizeof kJfif];
    if (!readAt(pages.fd(), signature, sizeof signature, begin + kSignatureOffset) ||
        !copyRange(pages.fd(), temp->fd(), begin, end - begin))
        return std::nullopt;
    // Closed once all bytes are written, before its path is handed to a decoder.
    temp->Close();
    // A page whose bytes 6 to 9 spell "JFIF" is taken as a JPEG; any other page is taken as a
    // TIFF.
    EpsonPageKind kind = std::memcmp(signature, kJfif, sizeof kJfif) == 0 ? EpsonPageKind::Jpeg
                                                                          : EpsonPageKind::Tiff;
    return ExtractedPage{std::move(*temp), kind};
}

} // namespace plexi
