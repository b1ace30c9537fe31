// Writes minimal PE images (one ".rsrc" section) with or without a version resource, for the
// tests of the version reader and of the updater.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qbtest {

// Four 16-bit parts, packed two to a 32-bit word in the fixed info: major and minor high and low,
// then release and build.
struct PeVersion {
    uint16_t major, minor, release, build;
};

class PeWriter {
public:
    // Writes are little-endian and grow the buffer with zeros to cover them, so fields can go in
    // any order and gaps stay zero.
    void u8(size_t at, uint8_t v) { grow(at + 1)[at] = v; }
    void u16(size_t at, uint16_t v) {
        u8(at, static_cast<uint8_t>(v));
        u8(at + 1, static_cast<uint8_t>(v >> 8));
    }
    void u32(size_t at, uint32_t v) {
        u16(at, static_cast<uint16_t>(v));
        u16(at + 2, static_cast<uint16_t>(v >> 16));
    }
    std::vector<uint8_t>& grow(size_t size) {
        if (bytes.size() < size)
            bytes.resize(size, 0);
        return bytes;
    }
    std::vector<uint8_t> bytes;
};

// Offsets of the image this writer makes, for tests that damage it on purpose.
constexpr size_t kPeSectionFileOffset = 0x200;
constexpr uint32_t kPeSectionRva = 0x1000;
// 0x58 leaves room for three 24-byte directory levels at 0x00, 0x18 and 0x30 and the 16-byte data
// entry at 0x48.
constexpr size_t kPeVersionBlockOffset = 0x58; // within the section

inline std::vector<uint8_t> MakePeImage(PeVersion v, bool pe64 = false, bool withVersion = true) {
    PeWriter w;
    // The field at 0x3C points to the PE header at 0x40; the optional header follows its 24 bytes.
    w.u16(0, 0x5A4D);
    w.u32(0x3C, 0x40);
    const size_t pe = 0x40, optional = pe + 24;
    // 96 (PE32) or 112 (PE32+) header bytes plus 16 directories of 8 bytes give 224 or 240; the
    // directory count sits in the last 4 of those header bytes.
    const uint16_t optionalBytes = pe64 ? 240 : 224;
    w.u32(pe, 0x00004550);
    w.u16(pe + 4, pe64 ? 0x8664 : 0x014C);
    w.u16(pe + 6, 1);
    w.u16(pe + 20, optionalBytes);
    w.u16(pe + 22, 0x0102);
    w.u16(optional, pe64 ? 0x20B : 0x10B);
    const size_t countAt = optional + (pe64 ? 108 : 92);
    w.u32(countAt, 16);

    const size_t sec = kPeSectionFileOffset;
    const uint32_t blockLength = 92; // header 6 + key 32 + padding 2 + fixed info 52
    const uint32_t sectionSize = static_cast<uint32_t>(kPeVersionBlockOffset) + blockLength;
    if (withVersion) {
        // Directory entry 2 is the resource table; without a version it stays zero, so the image
        // has no resources.
        w.u32(countAt + 4 + 2 * 8, kPeSectionRva);
        w.u32(countAt + 4 + 2 * 8 + 4, sectionSize);
    }
    // Section header: name, then virtual size at 8, address at 12, raw size at 16 and raw offset
    // at 20.
    const size_t table = optional + optionalBytes;
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (size_t i = 0; i < 8; ++i)
        w.u8(table + i, static_cast<uint8_t>(name[i]));
    w.u32(table + 8, sectionSize);
    w.u32(table + 12, kPeSectionRva);
    w.u32(table + 16, 0x200);
    w.u32(table + 20, static_cast<uint32_t>(sec));
    // Padding to the end of the 0x200 raw bytes keeps every read within the declared raw size
    // inside the file.
    w.grow(sec + 0x200);
    if (!withVersion)
        return w.bytes;

    // Type 16 (version) -> name 1 -> language 1041 -> data entry.
    w.u16(sec + 14, 1);
    // Each directory has a 16-byte header with its ID entry count at 14, then ID and offset pairs;
    // a set high bit marks a subdirectory, and the last level points plainly at the data entry.
    w.u32(sec + 16, 16);
    w.u32(sec + 20, 0x80000000u | 0x18);
    w.u16(sec + 0x18 + 14, 1);
    w.u32(sec + 0x18 + 16, 1);
    w.u32(sec + 0x18 + 20, 0x80000000u | 0x30);
    w.u16(sec + 0x30 + 14, 1);
    w.u32(sec + 0x30 + 16, 1041);
    w.u32(sec + 0x30 + 20, 0x48);
    // The data entry holds the block's address in the image, section address plus block offset,
    // and its length.
    w.u32(sec + 0x48, kPeSectionRva + static_cast<uint32_t>(kPeVersionBlockOffset));
    w.u32(sec + 0x48 + 4, blockLength);

    const size_t block = sec + kPeVersionBlockOffset;
    w.u16(block, static_cast<uint16_t>(blockLength));
    // 52 is the fixed info size; the 15-character key plus terminator takes 32 bytes from offset
    // 6, and two padding bytes put the fixed info at 40.
    w.u16(block + 2, 52);
    const char16_t key[] = u"VS_VERSION_INFO";
    for (size_t i = 0; i < 16; ++i)
        w.u16(block + 6 + 2 * i, key[i]);
    const size_t info = block + 40;
    w.u32(info, 0xFEEF04BD);
    w.u32(info + 4, 0x00010000);
    // For {1, 0, 1, 10} the file version words are 0x00010000 and 0x0001000A; the product version
    // repeats them.
    w.u32(info + 8, uint32_t{v.major} << 16 | v.minor);
    w.u32(info + 12, uint32_t{v.release} << 16 | v.build);
    w.u32(info + 16, uint32_t{v.major} << 16 | v.minor);
    w.u32(info + 20, uint32_t{v.release} << 16 | v.build);
    w.u32(info + 32, 0x00040004); // VOS_NT_WINDOWS32
    w.u32(info + 36, 1);          // VFT_APP
    return w.bytes;
}

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream state after writing tells whether both the open and the write worked.
    return static_cast<bool>(out);
}

inline bool WritePeImage(const std::string& path, PeVersion v, bool pe64 = false,
                         bool withVersion = true) {
    return WriteFileBytes(path, MakePeImage(v, pe64, withVersion));
}

} // namespace qbtest
