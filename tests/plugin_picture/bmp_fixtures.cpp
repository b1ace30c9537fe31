/*
 * Builds BMP files in memory from a BmpSpec: the 14-byte file header, the info header at the
 * spec's size, the palette, then the rows. MakeBmp assembles the parts, Row packs and pads one
 * row, and Put writes every multi-byte field little-endian. Rows are stored bottom-up for a
 * positive height and top-down for a negative one. The file size and image size fields are left 0,
 * and WriteBmp only saves MakeBmp's bytes to a path.
 */
#include "bmp_fixtures.h"

#include <fstream>

namespace qbtest {
namespace {

// Writes the low `bytes` bytes of value, least significant first: 0x1234 with 2 gives 0x34 then
// 0x12.
void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// One stored row of pixels, padded to 4 bytes.
std::string Row(const BmpSpec& s, int y) {
    std::string row;
    uint32_t acc = 0;
    int filled = 0;
    for (int x = 0; x < s.width; ++x) {
        uint32_t v = s.pixel(x, y);
        if (s.bits < 8) {
            // Pixels under 8 bits fill each byte from the high bit down, so at 1 bit the first
            // pixel lands in bit 7.
            acc = acc << s.bits | v;
            filled += s.bits;
            if (filled == 8)
                row += static_cast<char>(acc), acc = 0, filled = 0;
        } else if (s.bits == 24) {
            // A 24-bit 0xRRGGBB is stored blue, green, red.
            Put(row, v & 0xFF, 1), Put(row, v >> 8 & 0xFF, 1), Put(row, v >> 16 & 0xFF, 1);
        } else {
            Put(row, v, s.bits / 8);
        }
    }
    // A part-filled last byte is shifted so its pixels sit in the high bits: 11 pixels at 1 bit
    // leave 3 bits, shifted left by 5.
    if (filled > 0)
        row += static_cast<char>(acc << (8 - filled));
    // Rows are padded to 4 bytes, so 11 pixels at 4 bits take 6 bytes, padded to 8.
    while (row.size() % 4 != 0)
        row += '\0';
    return row;
}

} // namespace

std::string MakeBmp(const BmpSpec& s) {
    std::string header;
    // The core header stores width and height in 16 bits, has no compression, resolution or
    // palette-count fields, and uses 3-byte palette entries instead of 4.
    bool core = s.headerSize == 12;
    Put(header, s.headerSize, 4);
    if (core) {
        Put(header, static_cast<uint32_t>(s.width), 2),
            Put(header, static_cast<uint32_t>(s.height), 2);
        Put(header, 1, 2), Put(header, s.bits, 2);
    } else {
        Put(header, static_cast<uint32_t>(s.width), 4),
            Put(header, static_cast<uint32_t>(s.height), 4);
        Put(header, 1, 2), Put(header, s.bits, 2), Put(header, s.compression, 4);
        Put(header, 0, 4); // image size: left 0 as many writers do
        Put(header, static_cast<uint32_t>(s.pelsPerMetre), 4);
        Put(header, static_cast<uint32_t>(s.pelsPerMetre), 4);
        // The colours-used count is the palette size, and the important-colours count is 0.
        Put(header, static_cast<uint32_t>(s.palette.size()), 4), Put(header, 0, 4);
        // Masks sit inside the longer headers, after the 40-byte one.
        if (s.compression == 3 || s.headerSize > 40)
            for (uint32_t m : s.masks)
                Put(header, m, 4);
        // A 40-byte header with compression 3 grows to 52 bytes through the masks, so nothing is
        // padded. The 56-byte to 124-byte headers are zero-filled past the masks.
        while (header.size() < s.headerSize)
            header += '\0';
    }
    for (uint32_t entry : s.palette) {
        Put(header, entry & 0xFF, 1), Put(header, entry >> 8 & 0xFF, 1),
            Put(header, entry >> 16 & 0xFF, 1);
        if (!core)
            header += '\0';
    }
    std::string pixels;
    int rows = s.height < 0 ? -s.height : s.height;
    for (int r = 0; r < rows; ++r)
        pixels += Row(s, s.height < 0 ? r : rows - 1 - r);
    std::string file = "BM";
    Put(file, 0, 4); // file size: left 0 as many writers do
    Put(file, 0, 4);
    // The pixel-data offset counts the file header, the info header and the palette, all of which
    // are in `header`.
    Put(file, static_cast<uint32_t>(14 + header.size()), 4);
    return file + header + pixels;
}

void WriteBmp(const std::string& path, const BmpSpec& picture) {
    std::ofstream(path, std::ios::binary) << MakeBmp(picture);
}

} // namespace qbtest
