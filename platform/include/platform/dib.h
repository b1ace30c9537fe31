// BITMAPINFOHEADER and packed-DIB geometry. Fields are fixed-width and stored little-endian,
// so a header can be copied to and from files and memory blocks as it stands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qb {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

#pragma pack(push, 1)
struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};

struct RGBQUAD {
    uint8_t rgbBlue;
    uint8_t rgbGreen;
    uint8_t rgbRed;
    uint8_t rgbReserved;
};

struct BITMAPFILEHEADER {
    uint16_t bfType;
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
#pragma pack(pop)

static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
static_assert(sizeof(RGBQUAD) == 4, "RGBQUAD is 4 bytes");
static_assert(sizeof(BITMAPFILEHEADER) == 14, "BITMAPFILEHEADER is 14 bytes");

// Bytes of one row, padded to a multiple of 4; 0 for nonsensical input.
inline std::size_t DibRowStride(int64_t width, unsigned bitCount) {
    if (width <= 0 || bitCount == 0)
        return 0;
    return static_cast<std::size_t>(((static_cast<uint64_t>(width) * bitCount + 31) / 32) * 4);
}

// Colour-table entries a packed DIB holds: biClrUsed when set, else 2^bits for up to 8 bits.
inline uint32_t DibColorTableEntries(const BITMAPINFOHEADER& h) {
    if (h.biClrUsed != 0)
        return h.biClrUsed;
    if (h.biBitCount <= 8)
        return 1u << h.biBitCount;
    return 0;
}

// Offset of the pixel rows from the start of a packed DIB (header, masks or colour table).
inline std::size_t DibPixelOffset(const BITMAPINFOHEADER& h) {
    if (h.biCompression == BI_BITFIELDS)
        return h.biSize + 12;
    return h.biSize + 4u * static_cast<std::size_t>(DibColorTableEntries(h));
}

// Bytes of pixel rows of the DIB: |height| rows of the padded stride.
inline std::size_t DibImageBytes(const BITMAPINFOHEADER& h) {
    int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    return DibRowStride(h.biWidth, h.biBitCount) * static_cast<std::size_t>(height);
}

// True when a block of `blockSize` bytes holds the whole packed DIB that `h` describes.
inline bool DibFitsIn(const BITMAPINFOHEADER& h, std::size_t blockSize) {
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0)
        return false;
    if (h.biClrUsed > 256 && h.biBitCount <= 8)
        return false;
    // Rows against what is left, so that no product of header fields can wrap around.
    std::size_t stride = DibRowStride(h.biWidth, h.biBitCount);
    uint64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    std::size_t offset = DibPixelOffset(h);
    return offset <= blockSize && (stride == 0 || rows <= (blockSize - offset) / stride);
}

} // namespace qb
