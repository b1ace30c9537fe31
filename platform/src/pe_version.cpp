/*
 * Reads a PE executable from disk and extracts its fixed version information. The whole file goes
 * into Bytes; readHeaders finds the section table and the resource directory RVA;
 * ReadFixedFileInfo walks the resource tree by type, name and language with directoryEntry, and
 * every RVA becomes a file offset through fileOffset before anything is read. parseVersionBlock
 * then checks the VS_VERSION_INFO key and copies thirteen 32-bit fields. Any failed check anywhere
 * yields nullopt.
 */
#include "platform/pe_version.h"

#include "platform/file_io.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qb {
namespace {

constexpr uint32_t kResourceTypeVersion = 16;
constexpr size_t kSectionHeaderBytes = 40;

// Bounds-checked little-endian reads over the whole file.
class Bytes {
public:
    explicit Bytes(std::vector<uint8_t> data) : data_(std::move(data)) {}
    size_t size() const { return data_.size(); }
    bool has(uint64_t offset, uint64_t length) const {
        // Subtracting after the offset check means no sum can overflow; e.g. size 100, offset 96,
        // length 8 fails because 8 > 4.
        return offset <= data_.size() && length <= data_.size() - offset;
    }
    // No bounds check here: callers must have checked has() for these bytes first.
    uint16_t u16(uint64_t at) const {
        return static_cast<uint16_t>(data_[at] | data_[at + 1] << 8);
    }
    uint32_t u32(uint64_t at) const {
        return static_cast<uint32_t>(u16(at)) | static_cast<uint32_t>(u16(at + 2)) << 16;
    }

private:
    std::vector<uint8_t> data_;
};

std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    struct stat st;
    std::optional<std::vector<uint8_t>> result;
    // Only regular files up to kMaxPeFileBytes are read; anything else gives nullopt.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<uint64_t>(st.st_size) <= kMaxPeFileBytes) {
        std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < data.size()) {
            ssize_t got = ::read(fd.get(), data.data() + done, data.size() - done);
            // An error or early end stops the loop, and the vector is then shrunk to what was
            // read, so later bounds checks see the real length.
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        data.resize(done);
        result = std::move(data);
    }
    return result;
}

struct Section {
    uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

// The image's sections and the RVA of its resource directory.
struct Image {
    std::vector<Section> sections;
    uint32_t resourceRva = 0;
};

std::optional<Image> readHeaders(const Bytes& b) {
    // 64 bytes cover the DOS header, whose 32-bit field at 0x3C gives the offset of the PE
    // signature.
    if (!b.has(0, 64) || b.u16(0) != 0x5A4D) // "MZ"
        return std::nullopt;
    uint32_t pe = b.u32(0x3C);
    if (!b.has(pe, 24) || b.u32(pe) != 0x00004550) // "PE\0\0"
        return std::nullopt;
    // The file header follows the 4-byte signature: section count at +6 and optional header size
    // at +20 from the signature.
    uint16_t sectionCount = b.u16(pe + 6);
    uint16_t optionalBytes = b.u16(pe + 20);
    uint64_t optional = pe + 24;
    if (!b.has(optional, optionalBytes) || optionalBytes < 2)
        return std::nullopt;
    uint16_t magic = b.u16(optional);
    // The data directory count sits at 92 in a PE32 optional header (magic 0x10B) and at 108 in
    // PE32+ (0x20B); the 8-byte directories follow it.
    uint64_t countAt = magic == 0x10B ? 92 : magic == 0x20B ? 108 : 0;
    if (countAt == 0 || optionalBytes < countAt + 4)
        return std::nullopt;
    uint32_t directories = b.u32(optional + countAt);
    // The resource directory is the third data directory, so it comes after two 8-byte entries;
    // for PE32 that is 92 + 4 + 16 = 112.
    uint64_t resourceEntry = countAt + 4 + 2 * 8;
    if (directories < 3 || optionalBytes < resourceEntry + 8)
        return std::nullopt;
    Image image;
    image.resourceRva = b.u32(optional + resourceEntry);
    uint64_t table = optional + optionalBytes;
    if (!b.has(table, uint64_t{sectionCount} * kSectionHeaderBytes))
        return std::nullopt;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        uint64_t at = table + uint64_t{i} * kSectionHeaderBytes;
        // A section header has virtual size at 8, virtual address at 12, raw size at 16 and raw
        // offset at 20; they are reordered into Section's field order.
        image.sections.push_back({b.u32(at + 12), b.u32(at + 8), b.u32(at + 16), b.u32(at + 20)});
    }
    return image;
}

// File offset of `length` bytes at `rva`, when they lie in one section's raw data.
std::optional<uint64_t> fileOffset(const Image& image, const Bytes& b, uint64_t rva,
                                   uint64_t length) {
    for (const Section& s : image.sections) {
        // Only file-backed bytes count; a zero virtual size falls back to the raw size. E.g.
        // virtual 0x300 and raw 0x200 give a span of 0x200.
        uint64_t span = s.virtualSize != 0 ? std::min(s.virtualSize, s.rawSize) : s.rawSize;
        // The rva is compared before subtracting, so nothing wraps; the first section that fits
        // and whose bytes lie inside the file wins.
        if (rva >= s.virtualAddress && rva - s.virtualAddress <= span &&
            length <= span - (rva - s.virtualAddress)) {
            uint64_t offset = s.rawOffset + (rva - s.virtualAddress);
            if (b.has(offset, length))
                return offset;
        }
    }
    return std::nullopt;
}

// Follows one level of the resource tree: the entry with `id`, or the first entry when id is 0.
// Returns the entry's OffsetToData (relative to the resource directory).
std::optional<uint32_t> directoryEntry(const Image& image, const Bytes& b, uint32_t dirOffset,
                                       uint32_t id) {
    auto dir = fileOffset(image, b, uint64_t{image.resourceRva} + dirOffset, 16);
    if (!dir)
        return std::nullopt;
    // Named and numbered entry counts sit at +12 and +14; both kinds are scanned, 8 bytes each,
    // after the 16-byte directory header.
    uint32_t count = uint32_t{b.u16(*dir + 12)} + b.u16(*dir + 14);
    auto entries =
        fileOffset(image, b, uint64_t{image.resourceRva} + dirOffset + 16, uint64_t{count} * 8);
    if (!entries)
        return std::nullopt;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name = b.u32(*entries + uint64_t{i} * 8);
        // With id 0 the first entry of either kind is taken.
        if (id == 0 || name == id)
            return b.u32(*entries + uint64_t{i} * 8 + 4);
    }
    return std::nullopt;
}

std::optional<FixedFileInfo> parseVersionBlock(const Bytes& b, uint64_t at, uint64_t size) {
    // The block's length must at least cover its own 6-byte header of three 16-bit fields.
    if (size < 6 || b.u16(at) < 6)
        return std::nullopt;
    uint64_t length = std::min<uint64_t>(b.u16(at), size);
    uint16_t valueLength = b.u16(at + 2);
    static const char16_t kKey[] = u"VS_VERSION_INFO";
    uint64_t key = at + 6;
    // The terminating zero is compared too: 16 characters, 32 bytes.
    for (size_t i = 0; i < sizeof kKey / sizeof kKey[0]; ++i)
        if (key + 2 * i + 2 > at + length || b.u16(key + 2 * i) != kKey[i])
            return std::nullopt;
    // The value starts at the next 4-byte boundary from the block start: the key ends at 6 + 32 =
    // 38, which rounds up to 40.
    uint64_t value = (key + sizeof kKey - at + 3) / 4 * 4 + at;
    // 52 bytes hold the thirteen 32-bit fields.
    if (valueLength < 52 || value + 52 > at + length)
        return std::nullopt;
    uint32_t fields[13];
    for (int i = 0; i < 13; ++i)
        fields[i] = b.u32(value + 4u * static_cast<unsigned>(i));
    if (fields[0] != kFixedFileInfoSignature)
        return std::nullopt;
    FixedFileInfo info;
    static_assert(sizeof info == sizeof fields, "thirteen 32-bit fields");
    std::memcpy(&info, fields, sizeof fields);
    return info;
}

} // namespace

std::optional<FixedFileInfo> ReadFixedFileInfo(const std::string& path) {
    auto data = readFile(path);
    if (!data)
        return std::nullopt;
    Bytes b(std::move(*data));
    auto image = readHeaders(b);
    if (!image || image->resourceRva == 0)
        return std::nullopt;
    // Type RT_VERSION, then its first name: directories; then the first language: a data entry.
    uint32_t offset = 0;
    for (uint32_t id : {kResourceTypeVersion, 0u}) {
        auto next = directoryEntry(*image, b, offset, id);
        // A set top bit marks a subdirectory, and the low 31 bits give its offset from the
        // resource directory; both the type and name levels must lead to one.
        if (!next || !(*next & 0x80000000u))
            return std::nullopt;
        offset = *next & 0x7FFFFFFFu;
    }
    auto dataEntry = directoryEntry(*image, b, offset, 0);
    // At the language level the entry must be a data entry, with the top bit clear.
    if (!dataEntry || (*dataEntry & 0x80000000u))
        return std::nullopt;
    auto entry = fileOffset(*image, b, uint64_t{image->resourceRva} + *dataEntry, 16);
    if (!entry)
        return std::nullopt;
    // The data entry's RVA is image-relative, unlike the directory offsets, so resourceRva is not
    // added to it.
    uint32_t dataRva = b.u32(*entry), dataSize = b.u32(*entry + 4);
    auto block = fileOffset(*image, b, dataRva, dataSize);
    if (!block)
        return std::nullopt;
    return parseVersionBlock(b, *block, dataSize);
}

} // namespace qb
