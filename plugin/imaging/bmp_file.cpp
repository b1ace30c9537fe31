/*
 * Parses a BMP held in memory into a RasterImage in stages that share one Layout. The file header
 * gives the pixel offset and header size, ReadCoreHeader or ReadInfoHeader fill the Layout, and
 * CheckGeometry bounds the dimensions and confirms that palette and pixels lie inside the buffer;
 * only then are rows and palette copied out. Rows come out bottom first, with 16- and 32-bit
 * pixels expanded to 24 bits through their masks. LoadBmp reads a regular file whole and hands it
 * on.
 */
#include "imaging/bmp_file.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace qbsupport {

namespace {

constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kBiRle8 = 1, kBiRle4 = 2, kBiAlphaBitfields = 6;
constexpr std::size_t kFileHeaderSize = 14;
// A file larger than the largest picture could be is not read.
constexpr int64_t kMaxFileSize = kMaxRasterPixels * 4 + (1 << 20);

// Little-endian reads; the callers check the buffer length before reading.
uint32_t U16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

BmpLoad Fail(BmpFailure failure, int64_t detail = 0) {
    return BmpLoad{failure, detail};
}

// What the headers say, read and checked against the file.
struct Layout {
    qb::BITMAPINFOHEADER header{};
    bool topDown = false;
    // File offset of the colour table; entrySize is 3 for core headers and 4 for information
    // headers.
    std::size_t paletteAt = 0;
    std::size_t entrySize = 4;
    // Palette entries to read and check; stays 0 for 16-, 24- and 32-bit pixels.
    uint32_t entries = 0;
    uint32_t masks[3] = {0, 0, 0}; // red, green, blue for 16- and 32-bit pixels
};

bool KnownInfoHeader(uint32_t size) {
    for (uint32_t known : {40u, 52u, 56u, 64u, 108u, 124u})
        if (size == known)
            return true;
    return false;
}

BmpLoad ReadCoreHeader(const uint8_t* p, Layout* l) {
    // Core headers hold 16-bit unsigned sizes, so the height is never negative and rows are always
    // bottom-up.
    l->header.biWidth = static_cast<int32_t>(U16(p + 4));
    l->header.biHeight = static_cast<int32_t>(U16(p + 6));
    l->header.biBitCount = static_cast<uint16_t>(U16(p + 10));
    l->entrySize = 3;
    l->paletteAt = kFileHeaderSize + kCoreHeaderSize;
    uint16_t bits = l->header.biBitCount;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 24))
        return Fail(BmpFailure::UnsupportedDepth, bits);
    return {};
}

// Masks from the header (52 bytes and more) or after a 40-byte one; the defaults without.
BmpLoad ReadMasks(const uint8_t* data, std::size_t size, uint32_t headerSize, Layout* l) {
    const qb::BITMAPINFOHEADER& h = l->header;
    bool fields = h.biCompression == qb::BI_BITFIELDS || h.biCompression == kBiAlphaBitfields;
    // Without bit fields the defaults apply: 5-5-5 masks for 16-bit pixels, 8-8-8 for 32-bit ones.
    if (!fields) {
        bool five = h.biBitCount == 16;
        l->masks[0] = five ? 0x7C00 : 0xFF0000;
        l->masks[1] = five ? 0x03E0 : 0x00FF00;
        l->masks[2] = five ? 0x001F : 0x0000FF;
        return {};
    }
    std::size_t at = kFileHeaderSize + kInfoHeaderSize;
    // A 40-byte header is followed by the masks, which push the palette 12 bytes on, or 16 with an
    // alpha mask; longer headers hold the masks at the same offset inside themselves.
    if (headerSize == kInfoHeaderSize) {
        std::size_t maskBytes = h.biCompression == kBiAlphaBitfields ? 16 : 12;
        if (size < at + maskBytes)
            return Fail(BmpFailure::Damaged);
        l->paletteAt += maskBytes;
    }
    for (int i = 0; i < 3; ++i)
        l->masks[i] = U32(data + at + 4 * i);
    return {};
}

BmpLoad ReadInfoHeader(const uint8_t* data, std::size_t size, uint32_t headerSize, Layout* l) {
    if (!KnownInfoHeader(headerSize))
        return Fail(BmpFailure::UnsupportedHeader, headerSize);
    // The whole header must lie in the buffer before any of its fields is read.
    if (size < kFileHeaderSize + headerSize)
        return Fail(BmpFailure::Damaged);
    const uint8_t* p = data + kFileHeaderSize;
    qb::BITMAPINFOHEADER& h = l->header;
    h.biWidth = static_cast<int32_t>(U32(p + 4));
    h.biHeight = static_cast<int32_t>(U32(p + 8));
    h.biBitCount = static_cast<uint16_t>(U16(p + 14));
    h.biCompression = U32(p + 16);
    h.biXPelsPerMeter = static_cast<int32_t>(U32(p + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(U32(p + 28));
    h.biClrUsed = U32(p + 32);
    l->paletteAt = kFileHeaderSize + headerSize;
    // RLE is refused outright, and with a 64-byte header so is any compression but BI_RGB.
    if (h.biCompression == kBiRle8 || h.biCompression == kBiRle4 ||
        (h.biCompression != qb::BI_RGB && headerSize == 64))
        return Fail(BmpFailure::UnsupportedCompression, h.biCompression);
    bool deep = h.biBitCount == 16 || h.biBitCount == 32;
    bool fields = h.biCompression == qb::BI_BITFIELDS || h.biCompression == kBiAlphaBitfields;
    // Otherwise only bit fields with 16- or 32-bit pixels pass; BI_BITFIELDS with 8-bit pixels,
    // for example, is refused.
    if (h.biCompression != qb::BI_RGB && !(deep && fields))
        return Fail(BmpFailure::UnsupportedCompression, h.biCompression);
    return deep ? ReadMasks(data, size, headerSize, l) : BmpLoad{};
}

BmpLoad CheckGeometry(std::size_t size, uint32_t pixelsAt, Layout* l) {
    qb::BITMAPINFOHEADER& h = l->header;
    uint16_t bits = h.biBitCount;
    if (!(bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32))
        return Fail(BmpFailure::UnsupportedDepth, bits);
    // Widened to 64 bits so negating the height and multiplying width by height cannot overflow.
    int64_t width = h.biWidth, height = h.biHeight;
    // A negative height marks top-down rows; from here the header holds the positive height and
    // topDown keeps the order for Rows.
    l->topDown = height < 0;
    height = height < 0 ? -height : height;
    if (width <= 0 || height == 0)
        return Fail(BmpFailure::Damaged);
    if (width > kMaxRasterSide || height > kMaxRasterSide || width * height > kMaxRasterPixels)
        return Fail(BmpFailure::TooLarge, width * height);
    h.biHeight = static_cast<int32_t>(height);
    if (bits <= 8) {
        uint32_t all = 1u << bits;
        // biClrUsed shortens the palette only when non-zero and below 2^bits: an 8-bit image with
        // 16 reads 16 entries, and with 0 or 300 reads 256.
        l->entries = h.biClrUsed != 0 && h.biClrUsed < all ? h.biClrUsed : all;
    }
    // Computed in 64 bits so a large offset or stride cannot wrap past the comparison with size.
    uint64_t paletteEnd = l->paletteAt + uint64_t{l->entries} * l->entrySize;
    uint64_t pixelsEnd = uint64_t{pixelsAt} + qb::DibRowStride(width, bits) * uint64_t(height);
    if (paletteEnd > size || pixelsEnd > size)
        return Fail(BmpFailure::Damaged);
    return {};
}

// One channel of a 16- or 32-bit pixel scaled to 0 .. 255.
uint8_t Channel(uint32_t value, uint32_t mask) {
    if (mask == 0)
        return 0;
    // The field is shifted down to bit 0 and scaled by its largest value: mask 0x7C00 gives shift
    // 10 and top 31, so 31 maps to 255 and 16 to 131.
    int shift = 0;
    while ((mask >> shift & 1u) == 0)
        ++shift;
    uint64_t top = mask >> shift;
    return static_cast<uint8_t>(uint64_t{(value & mask) >> shift} * 255 / top);
}

// The rows bottom first, 16- and 32-bit pixels turned into 24-bit ones.
std::vector<uint8_t> Rows(const uint8_t* pixels, const Layout& l, int* outBits) {
    const qb::BITMAPINFOHEADER& h = l.header;
    int32_t width = h.biWidth, height = h.biHeight;
    bool deep = h.biBitCount == 16 || h.biBitCount == 32;
    *outBits = deep ? 24 : h.biBitCount;
    std::size_t inStride = qb::DibRowStride(width, h.biBitCount);
    std::size_t outStride = qb::DibRowStride(width, static_cast<unsigned>(*outBits));
    std::vector<uint8_t> rows(outStride * static_cast<std::size_t>(height));
    for (int32_t r = 0; r < height; ++r) {
        // Output row r is always the r-th from the bottom; for top-down files it comes from input
        // row height-1-r.
        const uint8_t* in =
            pixels + inStride * static_cast<std::size_t>(l.topDown ? height - 1 - r : r);
        uint8_t* out = rows.data() + outStride * static_cast<std::size_t>(r);
        if (!deep) {
            // The stride is the same in and out when the depth is kept, so the padded row is
            // copied whole.
            std::memcpy(out, in, inStride);
            continue;
        }
        for (int32_t x = 0; x < width; ++x, out += 3) {
            uint32_t v = h.biBitCount == 16 ? U16(in + 2 * x) : U32(in + 4 * x);
            // Written blue, green, red, the byte order of 24-bit DIB rows.
            out[0] = Channel(v, l.masks[2]);
            out[1] = Channel(v, l.masks[1]);
            out[2] = Channel(v, l.masks[0]);
        }
    }
    return rows;
}

std::vector<qb::RGBQUAD> Palette(const uint8_t* data, const Layout& l) {
    std::vector<qb::RGBQUAD> palette(l.entries);
    for (uint32_t i = 0; i < l.entries; ++i) {
        const uint8_t* e = data + l.paletteAt + i * l.entrySize;
        // The reserved byte is set to 0, which also fills out the 3-byte core entries.
        palette[i] = qb::RGBQUAD{e[0], e[1], e[2], 0};
    }
    return palette;
}

} // namespace

BmpLoad LoadBmpBytes(const uint8_t* data, std::size_t size, RasterImage* image) {
    // Cleared first so an early failure returns an empty image.
    image->Clear();
    if (size < 2 || data[0] != 'B' || data[1] != 'M')
        return Fail(BmpFailure::NotBmp);
    // Eighteen bytes are needed to read the header size at offset 14.
    if (size < kFileHeaderSize + 4)
        return Fail(BmpFailure::Damaged);
    uint32_t pixelsAt = U32(data + 10);
    uint32_t headerSize = U32(data + kFileHeaderSize);
    Layout l;
    // ReadCoreHeader takes no size, so its 26 bytes are checked here.
    BmpLoad read = headerSize == kCoreHeaderSize
                       ? (size < kFileHeaderSize + kCoreHeaderSize
                              ? Fail(BmpFailure::Damaged)
                              : ReadCoreHeader(data + kFileHeaderSize, &l))
                       : ReadInfoHeader(data, size, headerSize, &l);
    if (!read.ok())
        return read;
    if (BmpLoad geometry = CheckGeometry(size, pixelsAt, &l); !geometry.ok())
        return geometry;
    try {
        int bits = 0;
        std::vector<uint8_t> rows = Rows(data + pixelsAt, l, &bits);
        qb::BITMAPINFOHEADER h = l.header;
        h.biBitCount = static_cast<uint16_t>(bits);
        h.biPlanes = 1;
        // 24-bit output carries no palette, so biClrUsed is zeroed; biSizeImage is the padded size
        // of the rows produced.
        h.biClrUsed = bits <= 8 ? h.biClrUsed : 0;
        h.biSizeImage = static_cast<uint32_t>(rows.size());
        if (!image->Adopt(h, bits <= 8 ? Palette(data, l) : std::vector<qb::RGBQUAD>(),
                          std::move(rows)))
            return Fail(BmpFailure::TooLarge);
    } catch (const std::bad_alloc&) {
        image->Clear();
        return Fail(BmpFailure::TooLarge);
    }
    return {};
}

BmpLoad LoadBmp(const char* path, RasterImage* image) {
    image->Clear();
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    struct stat st {};
    // Only a regular file is read; fstat on the open handle gives the size of the buffer.
    if (!file || fstat(fileno(file.get()), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(BmpFailure::CannotOpen);
    if (st.st_size > kMaxFileSize)
        return Fail(BmpFailure::TooLarge, st.st_size);
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return Fail(BmpFailure::TooLarge, st.st_size);
    }
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (got != bytes.size())
        return Fail(BmpFailure::CannotOpen);
    return LoadBmpBytes(bytes.data(), bytes.size(), image);
}

} // namespace qbsupport
