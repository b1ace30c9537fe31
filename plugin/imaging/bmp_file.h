// Reading BMP files into a RasterImage: core (12-byte) and information headers of 40 to 124
// bytes, 1-, 4-, 8- and 24-bit pixels as stored, 16- and 32-bit pixels (bit-field masks
// honoured) converted to 24 bits, bottom-up and top-down rows.
#pragma once

#include "imaging/raster_image.h"

#include <cstddef>
#include <cstdint>

namespace qbsupport {

enum class BmpFailure {
    None,
    CannotOpen,             // the file is missing or unreadable
    NotBmp,                 // no "BM" at the start
    Damaged,                // cut short, or sizes that do not fit the file
    TooLarge,               // more pixels than a picture may have
    UnsupportedHeader,      // detail: the header size
    UnsupportedDepth,       // detail: the bit count
    UnsupportedCompression, // detail: the compression code (RLE, JPEG, PNG, ...)
};

struct BmpLoad {
    BmpFailure failure = BmpFailure::None;
    int64_t detail = 0;
    bool ok() const { return failure == BmpFailure::None; }
};

// Replaces the image with the picture of `size` bytes of BMP file at `data`; on failure the
// image is empty. Every size in the headers is checked against `size` before allocating.
BmpLoad LoadBmpBytes(const uint8_t* data, std::size_t size, RasterImage* image);
// The same for a file.
BmpLoad LoadBmp(const char* path, RasterImage* image);

} // namespace qbsupport
