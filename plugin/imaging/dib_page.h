// A page as the image library hands it over (a packed bottom-up DIB in a locked block, or a
// Group 4 page's coded data), and the in-place work that turns a DIB into top-first packed rows
// for an image element.
#pragma once

#include "platform/dib.h"
#include "platform/global_memory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qbsupport {

// A view of a locked packed DIB whose header, colour table and rows were checked to lie inside
// the block.
struct DibPage {
    qb::BITMAPINFOHEADER* header = nullptr;
    const qb::RGBQUAD* colours = nullptr; // the colour table as the block holds it
    uint32_t colourCount = 0;             // entries the block holds
    uint8_t* rows = nullptr;              // bottom row first, padded
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bitCount = 0;
    std::size_t stride = 0;    // padded row bytes in the DIB
    std::size_t rowLength = 0; // (bit count × width + 7) ÷ 8
};

// Checks that `block` (`size` bytes) holds a whole 1, 4, 8 or 24-bit uncompressed DIB and
// describes it; false for anything else.
bool ReadDibPage(void* block, std::size_t size, DibPage& page);

// A page's Group 4 data in a locked block from the image library: a 1-bit header with
// biCompression PLEXI_BI_GROUP4, two colours, then biSizeImage coded bytes, rows top first.
struct G4Page {
    const qb::BITMAPINFOHEADER* header = nullptr;
    bool blackIs1 = false; // colour 0 is black: decoded, coded black runs must be 1 bits
    const uint8_t* data = nullptr;
    std::size_t length = 0;
};

// Checks that `block` (`size` bytes) holds such a page whole and describes it; false otherwise.
bool ReadG4Page(const void* block, std::size_t size, G4Page& page);

// Colour 0 of a 1-bit page is black (all four bytes zero): bits are shown as DeviceGray shows
// them. A page without a table counts as black first.
bool FirstColourIsBlack(const qb::RGBQUAD* colours, uint32_t count);

enum class RowTransform { None, SwapRedBlue, Invert };

// 24 bits: blue-green-red becomes red-green-blue. 1 bit: inverted when colour 0 is not black
// (white-is-zero pages), so that 0 bits are black as DeviceGray has them.
RowTransform ChooseTransform(const DibPage& page);

void ApplyTransform(RowTransform transform, uint8_t* row, uint32_t width);

// Turns the rows top first in place, applying the transform to each row once. isCancelled is
// asked before each pair of rows; a cancel stops the swapping (the middle row of an odd height
// is transformed all the same). False when cancelled.
template <class IsCancelled>
bool FlipRows(DibPage& page, RowTransform transform, uint8_t* rowBuffer, IsCancelled isCancelled);

// Moves the rows together so that each takes rowLength bytes (no padding).
void PackRows(DibPage& page);

// A 4-bit DIB as an 8-bit one with the same colour table, in a new block; null when memory
// is short.
qb::GlobalHandle ExpandFourBitDib(const DibPage& page);

// The lookup table of an 8-bit page as red-green-blue triples. Tables of 2 to 256 entries are
// taken as they are. A table of 0 or 1 entries cannot describe 8-bit samples: the page gets
// 256 entries, those the block holds first, grey levels for the rest, all grey when what the
// block holds is zero.
std::string IndexedLookup(const DibPage& page);

// Implementation of the template.
template <class IsCancelled>
bool FlipRows(DibPage& page, RowTransform transform, uint8_t* rowBuffer, IsCancelled isCancelled) {
    bool completed = true;
    for (uint32_t r = 0; r < page.height / 2; ++r) {
        if (isCancelled()) {
            completed = false;
            break;
        }
        uint8_t* top = page.rows + static_cast<std::size_t>(r) * page.stride;
        uint8_t* bottom = page.rows + static_cast<std::size_t>(page.height - 1 - r) * page.stride;
        std::copy(top, top + page.stride, rowBuffer);
        std::copy(bottom, bottom + page.stride, top);
        std::copy(rowBuffer, rowBuffer + page.stride, bottom);
        ApplyTransform(transform, top, page.width);
        ApplyTransform(transform, bottom, page.width);
    }
    if (page.height % 2 == 1)
        ApplyTransform(transform, page.rows + (page.height / 2) * page.stride, page.width);
    return completed;
}

} // namespace qbsupport
