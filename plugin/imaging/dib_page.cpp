/*
 * Interprets DIB pages held in a caller's memory block without copying them: DibPage and G4Page
 * point into the block. ReadDibPage accepts bottom-up uncompressed pages of 1, 4, 8 or 24 bits,
 * and ReadG4Page accepts Group 4 pages with a two-colour table. ChooseTransform and ApplyTransform
 * adjust each row, PackRows strips row padding in place, ExpandFourBitDib builds a new 8-bit DIB
 * from a 4-bit page, and IndexedLookup builds an RGB colour table string.
 */
#include "imaging/dib_page.h"

#include "plexi.h"

#include <cstring>

namespace qbsupport {
namespace {

// Only the three colour bytes are compared; the reserved byte is ignored.
bool allZero(const qb::RGBQUAD* colours, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (colours[i].rgbBlue || colours[i].rgbGreen || colours[i].rgbRed)
            return false;
    return true;
}

} // namespace

bool ReadDibPage(void* block, std::size_t size, DibPage& page) {
    if (block == nullptr || size < sizeof(qb::BITMAPINFOHEADER))
        return false;
    auto* header = static_cast<qb::BITMAPINFOHEADER*>(block);
    unsigned bits = header->biBitCount;
    // Top-down and compressed pages are refused, and the page must pass DibFitsIn against size
    // before any pointer into the block is taken.
    if (header->biCompression != qb::BI_RGB || header->biHeight <= 0 ||
        !(bits == 1 || bits == 4 || bits == 8 || bits == 24) || !qb::DibFitsIn(*header, size))
        return false;
    page.header = header;
    page.colourCount = bits <= 8 ? qb::DibColorTableEntries(*header) : 0;
    page.colours =
        reinterpret_cast<const qb::RGBQUAD*>(static_cast<uint8_t*>(block) + header->biSize);
    page.rows = static_cast<uint8_t*>(block) + qb::DibPixelOffset(*header);
    page.width = static_cast<uint32_t>(header->biWidth);
    page.height = static_cast<uint32_t>(header->biHeight);
    page.bitCount = bits;
    page.stride = qb::DibRowStride(header->biWidth, bits);
    // Unpadded row length: a 1-bit row of width 10 takes 2 bytes, against a padded stride.
    page.rowLength = (static_cast<std::size_t>(bits) * page.width + 7) / 8;
    return true;
}

bool ReadG4Page(const void* block, std::size_t size, G4Page& page) {
    // The header plus a two-entry colour table precede the coded data.
    constexpr std::size_t prefix = sizeof(qb::BITMAPINFOHEADER) + 2 * sizeof(qb::RGBQUAD);
    if (block == nullptr || size < prefix)
        return false;
    auto* header = static_cast<const qb::BITMAPINFOHEADER*>(block);
    // size is at least prefix here, so the subtraction cannot wrap.
    if (header->biSize != sizeof(qb::BITMAPINFOHEADER) ||
        header->biCompression != PLEXI_BI_GROUP4 || header->biBitCount != 1 ||
        header->biWidth <= 0 || header->biHeight <= 0 || header->biClrUsed != 2 ||
        header->biSizeImage == 0 || header->biSizeImage > size - prefix)
        return false;
    auto* bytes = static_cast<const uint8_t*>(block);
    auto* colours = reinterpret_cast<const qb::RGBQUAD*>(bytes + sizeof(qb::BITMAPINFOHEADER));
    page.header = header;
    page.blackIs1 = FirstColourIsBlack(colours, 2);
    page.data = bytes + prefix;
    page.length = header->biSizeImage;
    return true;
}

bool FirstColourIsBlack(const qb::RGBQUAD* colours, uint32_t count) {
    // An empty table counts as black first; the reserved byte must also be zero.
    if (count == 0)
        return true;
    const qb::RGBQUAD& first = colours[0];
    return first.rgbBlue == 0 && first.rgbGreen == 0 && first.rgbRed == 0 && first.rgbReserved == 0;
}

RowTransform ChooseTransform(const DibPage& page) {
    if (page.bitCount == 24)
        return RowTransform::SwapRedBlue;
    // A 1-bit page whose first entry is not black has its bits inverted; 24-bit rows, stored blue
    // first, get red and blue swapped.
    if (page.bitCount == 1 && !FirstColourIsBlack(page.colours, page.colourCount))
        return RowTransform::Invert;
    return RowTransform::None;
}

void ApplyTransform(RowTransform transform, uint8_t* row, uint32_t width) {
    switch (transform) {
    case RowTransform::None:
        break;
    case RowTransform::SwapRedBlue:
        for (uint32_t x = 0; x < width; ++x, row += 3)
            std::swap(row[0], row[2]);
        break;
    // Whole bytes are inverted, including the unused bits after the last pixel.
    case RowTransform::Invert:
        for (uint32_t i = 0; i < (width + 7) / 8; ++i)
            row[i] = static_cast<uint8_t>(~row[i]);
        break;
    }
}

// Row k moves from k*stride to k*rowLength, with rowLength at most stride and row 0 left in place;
// memmove handles rows that overlap.
void PackRows(DibPage& page) {
    // Rows move towards the start, so each is read before anything overwrites it.
    for (uint32_t k = 1; k < page.height; ++k)
        std::memmove(page.rows + k * page.rowLength, page.rows + k * page.stride, page.rowLength);
}

qb::GlobalHandle ExpandFourBitDib(const DibPage& page) {
    qb::BITMAPINFOHEADER header = *page.header;
    header.biSize = sizeof(qb::BITMAPINFOHEADER);
    header.biBitCount = 8;
    header.biClrUsed = page.colourCount;
    header.biSizeImage = page.width * page.height;
    std::size_t stride = qb::DibRowStride(page.width, 8);
    std::size_t tableBytes = 4u * page.colourCount;
    qb::GlobalHandle block(
        GlobalAlloc(GMEM_MOVEABLE, sizeof header + tableBytes + stride * page.height));
    // An allocation failure returns the empty handle.
    if (!block)
        return block;
    qb::GlobalLockGuard lock(block.get());
    uint8_t* out = lock.bytes();
    std::memcpy(out, &header, sizeof header);
    std::memcpy(out + sizeof header, page.colours, tableBytes);
    // The grey ramp steps by 17, so index 15 gets 255.
    if (allZero(page.colours, page.colourCount))
        for (uint32_t i = 0; i < page.colourCount; ++i) {
            // A table left empty: grey levels over the sixteen values.
            uint8_t level = static_cast<uint8_t>(std::min<uint32_t>(i * 17, 255));
            std::memset(out + sizeof header + 4 * i, level, 3);
        }
    uint8_t* rows = out + sizeof header + tableBytes;
    for (uint32_t y = 0; y < page.height; ++y) {
        const uint8_t* from = page.rows + y * page.stride;
        uint8_t* to = rows + y * stride;
        // The high nibble comes first: byte 0xA3 gives 10 then 3.
        for (uint32_t x = 0; x < page.width; ++x)
            to[x] = (x % 2 == 0) ? from[x / 2] >> 4 : from[x / 2] & 0x0F;
        // The padding after the pixels is zeroed.
        std::memset(to + page.width, 0, stride - page.width);
    }
    return block;
}

std::string IndexedLookup(const DibPage& page) {
    std::string table;
    // With biClrUsed of 2 or more, the string holds exactly the table's entries, capped at 256,
    // three bytes each in red, green, blue order.
    if (page.header->biClrUsed >= 2) {
        uint32_t entries = std::min<uint32_t>(page.colourCount, 256);
        table.reserve(entries * 3);
        for (uint32_t i = 0; i < entries; ++i)
            table += {static_cast<char>(page.colours[i].rgbRed),
                      static_cast<char>(page.colours[i].rgbGreen),
                      static_cast<char>(page.colours[i].rgbBlue)};
        return table;
    }
    // Otherwise it always holds 256 entries: the table's colours first, then grey i,i,i for the
    // rest, or a full grey ramp when the table is all zero.
    bool grey = allZero(page.colours, page.colourCount);
    table.reserve(768);
    for (uint32_t i = 0; i < 256; ++i) {
        if (!grey && i < page.colourCount)
            table += {static_cast<char>(page.colours[i].rgbRed),
                      static_cast<char>(page.colours[i].rgbGreen),
                      static_cast<char>(page.colours[i].rgbBlue)};
        else
            table += std::string(3, static_cast<char>(i));
    }
    return table;
}

} // namespace qbsupport
