/*
 * Builds the glyphless font's parts as byte strings. Each sfnt table is written field by field
 * through a big-endian builder. GlyphlessTrueType then lays the tables behind a directory of
 * checksums and offsets and patches head's checksum adjustment. The two maps are generated as
 * plain data; no state is kept between calls.
 */
#include "imaging/glyphless_font.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace qbsupport {
namespace {

constexpr int kUnitsPerEm = 1000;

class BigEndian {
public:
    BigEndian& u16(int value) {
        bytes_ += static_cast<char>((value >> 8) & 0xFF);
        bytes_ += static_cast<char>(value & 0xFF);
        return *this;
    }
    BigEndian& u32(uint32_t value) {
        u16(static_cast<int>(value >> 16));
        return u16(static_cast<int>(value & 0xFFFF));
    }
    BigEndian& zeros(std::size_t count) {
        bytes_.append(count, '\0');
        return *this;
    }
    std::string take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Sums the data as big-endian 32-bit words, letting the sum wrap; a short tail counts as
// zero-padded, so padded and unpadded tables sum alike. Example: bytes 00 01 00 00 00 02 give
// 0x00010000 + 0x00020000 = 0x00030000.
uint32_t checksum(const std::string& data) {
    uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word =
                (word << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0);
        sum += word;
    }
    return sum;
}

std::string headTable() {
    BigEndian t;
    // The third word, the checksum adjustment, stays zero here: head's own checksum is taken that
    // way, and GlyphlessTrueType overwrites these bytes at offset 8 later.
    t.u32(0x00010000).u32(0x00010000).u32(0).u32(0x5F0F3CF5); // versions, adjustment, magic
    t.u16(0x000B).u16(kUnitsPerEm).zeros(16);                 // flags, units, dates
    t.u16(0).u16(kGlyphlessDescent & 0xFFFF).u16(kGlyphlessAdvance).u16(kGlyphlessAscent);
    t.u16(0).u16(3).u16(2).u16(0).u16(0); // style, smallest size, direction, short loca, glyf 0
    return t.take();
}

std::string hheaTable() {
    BigEndian t;
    t.u32(0x00010000).u16(kGlyphlessAscent).u16(kGlyphlessDescent & 0xFFFF).u16(0);
    t.u16(kGlyphlessAdvance).u16(0).u16(0).u16(0); // advance max, bearings, extent
    t.u16(1).u16(0).u16(0).zeros(8).u16(0).u16(2); // caret, reserved, format, two metrics
    return t.take();
}

std::string maxpTable() {
    BigEndian t;
    t.u32(0x00010000).u16(2);      // version 1.0, two glyphs
    t.u16(0).u16(0).u16(0).u16(0); // points, contours, composite points and contours
    t.u16(2).zeros(16);            // zones, then no twilight points, storage, functions ...
    return t.take();
}

std::string hmtxTable() {
    return BigEndian().u16(kGlyphlessAdvance).u16(0).u16(kGlyphlessAdvance).u16(0).take();
}

std::string locaTable() {
    // Short loca holds one offset more than the glyph count; all zero, both glyphs have zero
    // length in the empty glyf table.
    return BigEndian().u16(0).u16(0).u16(0).take(); // both glyphs empty
}

std::string postTable() {
    BigEndian t;
    // Version 3.0 carries no glyph names; underline at −100, thickness 50, and fixed pitch set
    // since both glyphs share one advance.
    t.u32(0x00030000).u32(0).u16(-100 & 0xFFFF).u16(50).u32(1).zeros(16);
    return t.take();
}

} // namespace

std::string GlyphlessTrueType() {
    // Tags in ascending order, as the table directory wants them.
    const std::vector<std::pair<const char*, std::string>> tables = {
        {"glyf", std::string()}, {"head", headTable()}, {"hhea", hheaTable()},
        {"hmtx", hmtxTable()},   {"loca", locaTable()}, {"maxp", maxpTable()},
        {"post", postTable()}};
    const int count = static_cast<int>(tables.size());
    BigEndian directory;
    // searchRange 64 and entrySelector 2 hold for 4 to 7 tables; with 7, rangeShift is 7 × 16 − 64
    // = 48. An eighth table needs new values.
    directory.u32(0x00010000).u16(count).u16(64).u16(2).u16(count * 16 - 64);
    std::string body;
    // Tables start after the 12-byte header and a 16-byte record each: 12 + 16 × 7 = 124. glyf is
    // empty, so head starts at 124 too.
    const std::size_t offset = 12 + 16 * tables.size();
    std::size_t headOffset = 0;
    for (const auto& [tag, data] : tables) {
        if (std::string(tag) == "head")
            headOffset = offset + body.size();
        directory.u32(static_cast<uint32_t>(tag[0] << 24 | tag[1] << 16 | tag[2] << 8 | tag[3]));
        directory.u32(checksum(data)).u32(static_cast<uint32_t>(offset + body.size()));
        directory.u32(static_cast<uint32_t>(data.size()));
        body += data;
        // Pads each table to four bytes so the next offset stays aligned: the 54-byte head gets 2
        // zero bytes.
        body.append((4 - data.size() % 4) % 4, '\0');
    }
    std::string font = directory.take() + body;
    // head's checkSumAdjustment makes the whole font sum to the magic value.
    uint32_t adjustment = 0xB1B0AFBA - checksum(font);
    for (int k = 0; k < 4; ++k)
        font[headOffset + 8 + static_cast<std::size_t>(k)] =
            static_cast<char>((adjustment >> (24 - 8 * k)) & 0xFF);
    return font;
}

std::string GlyphlessCidToGidMap() {
    // 131072 bytes of big-endian glyph numbers; setting each entry's low byte from CID 1 on sends
    // those CIDs to glyph 1.
    std::string map(65536 * 2, '\0');
    for (std::size_t cid = 1; cid < 65536; ++cid)
        map[2 * cid + 1] = 1;
    return map;
}

std::string IdentityToUnicodeCMap() {
    // High bytes 0xD8 to 0xDF are skipped, those codes being UTF-16 surrogates; 248 high bytes
    // remain, written as blocks of 100, 100 and 48.
    std::vector<int> rows;
    for (int high = 0; high < 256; ++high)
        if (high < 0xD8 || high > 0xDF)
            rows.push_back(high);
    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A block holds at most 100 ranges.
    for (std::size_t first = 0; first < rows.size(); first += 100) {
        std::size_t last = std::min(rows.size(), first + 100);
        cmap += std::to_string(last - first) + " beginbfrange\n";
        for (std::size_t i = first; i < last; ++i) {
            char line[40];
            // Maps codes XX00–XXFF onto Unicode from XX00, so each code maps to itself; a line is
            // 21 characters, inside the 40-byte buffer.
            std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", rows[i], rows[i],
                          rows[i]);
            cmap += line;
        }
        cmap += "endbfrange\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return cmap;
}

} // namespace qbsupport
