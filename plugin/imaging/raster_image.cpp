/*
 * A device-independent bitmap kept in two vectors: info_ holds the header and then the palette,
 * and bits_ the bottom-up rows. Create, Adopt and CopyFrom fill them, and Clear empties them. Each
 * transform builds a second RasterImage with Create and fills it row by row through RowFromTop,
 * GetPixel and SetPixel. Only then does TakeOver swap it in, so a failed allocation leaves the
 * image as it was. Resolution sits in the header as pels per metre and converts to points for page
 * sizes.
 */
#include "imaging/raster_image.h"

#include "host/pump_message.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qbsupport {

namespace {

constexpr double kPointsPerMetre = 2834.467120181406; // a point taken as 0.3528 mm
constexpr double kPelsPerMetrePerDpi = 39.36;

// The area is computed in 64 bits, so a product past 32 bits is compared whole. Depths other than
// the six listed fail.
bool PlausibleSize(int64_t width, int64_t height, int32_t bitCount) {
    bool depth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                 bitCount == 24 || bitCount == 32;
    return depth && width > 0 && height > 0 && width <= kMaxRasterSide &&
           height <= kMaxRasterSide && width * height <= kMaxRasterPixels;
}

int32_t DefaultEntries(int32_t bitCount) {
    // 2, 16 or 256 entries for 1, 4 and 8 bits; none above.
    return bitCount <= 8 ? 1 << bitCount : 0;
}

int32_t BytesPerPixel(int32_t bitCount) {
    // Zero for 1 and 4 bits, whose pixels the transforms read and write one by one instead of
    // copying bytes.
    return bitCount % 8 == 0 ? bitCount / 8 : 0;
}

} // namespace

void RasterImage::Clear() {
    std::vector<uint8_t>().swap(info_);
    std::vector<uint8_t>().swap(bits_);
}

bool RasterImage::Create(int32_t width, int32_t height, int32_t bitCount) {
    Clear();
    if (!PlausibleSize(width, height, bitCount))
        return false;
    int32_t entries = DefaultEntries(bitCount);
    try {
        // Both vectors start zeroed, so every pixel starts as index 0 or black, and unset header
        // fields, resolution included, are zero.
        info_.assign(sizeof(qb::BITMAPINFOHEADER) + 4 * static_cast<std::size_t>(entries), 0);
        bits_.assign(qb::DibRowStride(width, static_cast<unsigned>(bitCount)) *
                         static_cast<std::size_t>(height),
                     0);
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    qb::BITMAPINFOHEADER& h = header();
    h.biSize = sizeof(qb::BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(bitCount);
    auto* grey = reinterpret_cast<qb::RGBQUAD*>(info_.data() + sizeof(qb::BITMAPINFOHEADER));
    for (int32_t i = 0; i < entries; ++i) {
        // A grey ramp: 1 bit gives 0 and 255, 4 bits steps of 16 up to 240, and 8 bits 0 to 255.
        auto level = static_cast<uint8_t>(bitCount == 1 ? i * 255 : i * (256 / entries));
        grey[i] = qb::RGBQUAD{level, level, level, 0};
    }
    return true;
}

bool RasterImage::CopyFrom(const RasterImage& other) {
    // Copying onto itself keeps the data and returns what a completed copy would.
    if (&other == this)
        return !empty();
    Clear();
    try {
        info_ = other.info_;
        bits_ = other.bits_;
    } catch (const std::bad_alloc&) {
        Clear();
        return false;
    }
    return !empty();
}

bool RasterImage::Adopt(const qb::BITMAPINFOHEADER& h, std::vector<qb::RGBQUAD> palette,
                        std::vector<uint8_t> bits) {
    Clear();
    // The rows must fill exactly stride × height bytes; the palette's size is taken as given.
    if (!PlausibleSize(h.biWidth, h.biHeight, h.biBitCount) ||
        bits.size() !=
            qb::DibRowStride(h.biWidth, h.biBitCount) * static_cast<std::size_t>(h.biHeight))
        return false;
    try {
        info_.resize(sizeof h + 4 * palette.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(info_.data(), &h, sizeof h);
    // The stored header size and compression are overwritten, so the palette is found right after
    // a plain header and the rows read as uncompressed.
    header().biSize = sizeof h;
    header().biCompression = qb::BI_RGB;
    if (!palette.empty())
        std::memcpy(info_.data() + sizeof h, palette.data(), 4 * palette.size());
    bits_ = std::move(bits);
    return true;
}

int32_t RasterImage::paletteEntries() const {
    return empty() ? 0 : static_cast<int32_t>((info_.size() - sizeof(qb::BITMAPINFOHEADER)) / 4);
}

const qb::RGBQUAD* RasterImage::palette() const {
    if (paletteEntries() == 0)
        return nullptr;
    return reinterpret_cast<const qb::RGBQUAD*>(info_.data() + sizeof(qb::BITMAPINFOHEADER));
}

void RasterImage::SetResolutionDpi(int32_t xDpi, int32_t yDpi) {
    if (empty())
        return;
    // Values below 72 dpi leave that axis as it was; 300 dpi stores trunc(300 × 39.36 + 0.5) =
    // 11808.
    if (xDpi >= 72)
        header().biXPelsPerMeter = static_cast<int32_t>(xDpi * kPelsPerMetrePerDpi + 0.5);
    if (yDpi >= 72)
        header().biYPelsPerMeter = static_cast<int32_t>(yDpi * kPelsPerMetrePerDpi + 0.5);
}

double RasterImage::WidthInPoints() const {
    int32_t ppm = xPelsPerMeter();
    // Zero when no resolution is set; 2480 pixels at 11808 per metre give about 595.3 points.
    return ppm == 0 ? 0.0 : static_cast<double>(width()) / ppm * kPointsPerMetre;
}

double RasterImage::HeightInPoints() const {
    int32_t ppm = yPelsPerMeter();
    return ppm == 0 ? 0.0 : static_cast<double>(height()) / ppm * kPointsPerMetre;
}

int32_t RasterImage::RowStride() const {
    return static_cast<int32_t>(qb::DibRowStride(width(), static_cast<unsigned>(bitCount())));
}

std::size_t RasterImage::StoredOffset(int32_t y) const {
    // Rows are stored bottom-up: with height 10, row 0 from the top starts at 9 × stride.
    return static_cast<std::size_t>(height() - 1 - y) * static_cast<std::size_t>(RowStride());
}

int32_t RasterImage::GetPixel(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return -1;
    const uint8_t* row = RowFromTop(y);
    switch (bitCount()) {
    case 1:
        // Indexed depths read the most significant bit or nibble first and add kPaletteIndexFlag
        // to the index. SetPixel takes only the low bits, so the value can be written back as
        // read.
        return ((row[x / 8] >> (7 - x % 8)) & 1) + kPaletteIndexFlag;
    case 4:
        return ((row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF) + kPaletteIndexFlag;
    case 8:
        return row[x] + kPaletteIndexFlag;
    case 24:
    case 32: {
        const uint8_t* p = row + static_cast<std::size_t>(x) * (bitCount() / 8);
        // The first stored byte becomes bits 16 to 23. SetPixel writes the same order back, so a
        // 24- or 32-bit pixel round-trips.
        return p[0] << 16 | p[1] << 8 | p[2];
    }
    default:
        return -1;
    }
}

void RasterImage::SetPixel(int32_t x, int32_t y, int32_t v) {
    if (x < 0 || y < 0 || x >= width() || y >= height())
        return;
    uint8_t* row = RowFromTop(y);
    switch (bitCount()) {
    case 1: {
        auto bit = static_cast<uint8_t>(1u << (7 - x % 8));
        // Any nonzero low byte sets the bit.
        row[x / 8] = static_cast<uint8_t>((v & 0xFF) != 0 ? row[x / 8] | bit : row[x / 8] & ~bit);
        break;
    }
    case 4: {
        int shift = x % 2 == 0 ? 4 : 0;
        row[x / 2] = static_cast<uint8_t>((row[x / 2] & ~(0xF << shift)) | (v & 0xF) << shift);
        break;
    }
    case 8:
        row[x] = static_cast<uint8_t>(v & 0xFF);
        break;
    case 24:
    case 32: {
        uint8_t* p = row + static_cast<std::size_t>(x) * (bitCount() / 8);
        p[2] = static_cast<uint8_t>(v & 0xFF);
        p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        p[0] = static_cast<uint8_t>((v >> 16) & 0xFF);
        break;
    }
    default:
        break;
    }
}

void RasterImage::TakeOver(RasterImage& built) {
    // The old data end up in built and go with it.
    info_.swap(built.info_);
    bits_.swap(built.bits_);
}

bool RasterImage::Resize(int32_t newWidth, int32_t newHeight) {
    if (empty())
        return false;
    RasterImage out;
    if (!out.Create(newWidth, newHeight, bitCount()))
        return false;
    // The depth is the same, so both palettes have the same size and the whole table carries over.
    std::memcpy(out.info_.data() + sizeof(qb::BITMAPINFOHEADER),
                info_.data() + sizeof(qb::BITMAPINFOHEADER),
                std::min(info_.size(), out.info_.size()) - sizeof(qb::BITMAPINFOHEADER));
    double xScale = static_cast<double>(newWidth) / width();
    double yScale = static_cast<double>(newHeight) / height();
    std::vector<int32_t> fromX(static_cast<std::size_t>(newWidth));
    for (int32_t x = 0; x < newWidth; ++x)
        fromX[static_cast<std::size_t>(x)] = static_cast<int32_t>(x / xScale);
    int32_t bytes = BytesPerPixel(bitCount());
    for (int32_t y = 0; y < newHeight; ++y) {
        PumpOneMessage();
        auto sy = static_cast<int32_t>(y / yScale);
        bool rowInside = sy < height();
        for (int32_t x = 0; x < newWidth; ++x) {
            int32_t sx = fromX[static_cast<std::size_t>(x)];
            // Sub-byte depths, and any source pixel outside the image, go through GetPixel and
            // SetPixel; whole-byte depths copy the pixel's bytes.
            if (bytes == 0 || !rowInside || sx >= width())
                out.SetPixel(x, y, GetPixel(sx, sy));
            else
                std::memcpy(out.RowFromTop(y) + static_cast<std::size_t>(x) * bytes,
                            RowFromTop(sy) + static_cast<std::size_t>(sx) * bytes,
                            static_cast<std::size_t>(bytes));
        }
    }
    TakeOver(out);
    return true;
}

bool RasterImage::Rotate(Turn turn) {
    if (empty())
        return false;
    int32_t w = width(), h = height();
    // Quarter turns swap the sides; a half turn keeps them.
    bool swap = turn != Turn::Half;
    RasterImage out;
    if (!out.Create(swap ? h : w, swap ? w : h, bitCount()))
        return false;
    std::memcpy(out.info_.data() + sizeof(qb::BITMAPINFOHEADER),
                info_.data() + sizeof(qb::BITMAPINFOHEADER),
                std::min(info_.size(), out.info_.size()) - sizeof(qb::BITMAPINFOHEADER));
    out.header().biXPelsPerMeter = xPelsPerMeter();
    out.header().biYPelsPerMeter = yPelsPerMeter();
    int32_t bytes = BytesPerPixel(bitCount());
    for (int32_t y = 0; y < out.height(); ++y) {
        PumpOneMessage();
        uint8_t* to = out.RowFromTop(y);
        for (int32_t x = 0; x < out.width(); ++x) {
            // Source of each target pixel: clockwise, (x, y) takes (y, h − 1 − x). With w = 3 and
            // h = 2, the target's top-left comes from the source's bottom-left.
            int32_t ox = turn == Turn::Clockwise ? y : turn == Turn::Half ? w - 1 - x : w - 1 - y;
            int32_t oy = turn == Turn::Clockwise ? h - 1 - x : turn == Turn::Half ? h - 1 - y : x;
            if (bytes == 0)
                out.SetPixel(x, y, GetPixel(ox, oy));
            else
                std::memcpy(to + static_cast<std::size_t>(x) * bytes,
                            RowFromTop(oy) + static_cast<std::size_t>(ox) * bytes,
                            static_cast<std::size_t>(bytes));
        }
    }
    TakeOver(out);
    return true;
}

bool RasterImage::RotateClockwise() {
    return Rotate(Turn::Clockwise);
}

bool RasterImage::Rotate180() {
    return Rotate(Turn::Half);
}

bool RasterImage::RotateCounterClockwise() {
    return Rotate(Turn::CounterClockwise);
}

bool RasterImage::ConvertTo24Bit() {
    // Only indexed depths convert; 16 bits and up return false.
    if (empty() || bitCount() > 8)
        return false;
    RasterImage out;
    if (!out.Create(width(), height(), 24))
        return false;
    const qb::RGBQUAD* table = palette();
    int32_t entries = paletteEntries();
    for (int32_t y = 0; y < height(); ++y) {
        PumpOneMessage();
        uint8_t* to = out.RowFromTop(y);
        for (int32_t x = 0; x < width(); ++x, to += 3) {
            // Only the low byte of GetPixel's value is used as the index.
            int32_t index = GetPixel(x, y) & 0xFF;
            // An index past the palette reads black rather than past the block.
            qb::RGBQUAD c = index < entries ? table[index] : qb::RGBQUAD{0, 0, 0, 0};
            to[0] = c.rgbBlue;
            to[1] = c.rgbGreen;
            to[2] = c.rgbRed;
        }
    }
    TakeOver(out);
    return true;
}

bool RasterImage::Blit(int32_t dx, int32_t dy, const RasterImage& src, int32_t sx, int32_t sy,
                       int32_t w, int32_t h) {
    // Both images must be 24-bit. A rectangle lying wholly outside still returns true.
    if (w <= 0 || h <= 0 || bitCount() != 24 || src.bitCount() != 24)
        return false;
    for (int32_t r = 0; r < h; ++r) {
        PumpOneMessage();
        int64_t ty = int64_t{dy} + r, fy = int64_t{sy} + r;
        if (ty < 0 || ty >= height())
            continue;
        // Destination columns inside this image, then the part of them the source covers.
        int64_t from = std::max<int64_t>(0, -int64_t{dx});
        // Example: dx = −2, w = 5 and width 10 give rectangle columns 2 to 4, which land on
        // destination columns 0 to 2.
        int64_t to = std::min<int64_t>(w, int64_t{width()} - dx);
        if (from >= to)
            continue;
        uint8_t* row = RowFromTop(static_cast<int32_t>(ty));
        // The covered columns are set to white first, so parts the source does not reach,
        // including whole rows outside it, stay white.
        std::memset(row + (dx + from) * 3, 0xFF, static_cast<std::size_t>(to - from) * 3);
        if (fy < 0 || fy >= src.height())
            continue;
        // With sx = 0, the copy takes source columns 2 to 4 for that same span.
        int64_t copyFrom = std::max<int64_t>(from, -int64_t{sx});
        int64_t copyTo = std::min<int64_t>(to, int64_t{src.width()} - sx);
        if (copyFrom < copyTo)
            std::memcpy(row + (dx + copyFrom) * 3,
                        src.RowFromTop(static_cast<int32_t>(fy)) + (sx + copyFrom) * 3,
                        static_cast<std::size_t>(copyTo - copyFrom) * 3);
    }
    return true;
}

} // namespace qbsupport
