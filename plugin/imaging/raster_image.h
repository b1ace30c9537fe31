// The plug-in's in-memory bitmap: a 40-byte information header with its palette in one block,
// the pixel rows (bottom row first, rows padded to 4 bytes) in another.
#pragma once

#include "platform/dib.h"

#include <cstdint>
#include <vector>

namespace qbsupport {

// Bit 24 marks a palette index in packed pixel values.
constexpr int32_t kPaletteIndexFlag = 0x1000000;

class RasterImage {
public:
    RasterImage() = default;
    virtual ~RasterImage() = default;
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;

    // Replaces the contents with a zeroed picture (grey palette for 1, 4 and 8 bits). False,
    // and empty, for a size that is not positive or too large, or when memory runs out.
    bool Create(int32_t width, int32_t height, int32_t bitCount);
    bool CopyFrom(const RasterImage& other);
    // Takes the header, palette and rows as they are (the loader's way in); the sizes must match
    // the header. False, and empty, otherwise.
    bool Adopt(const qb::BITMAPINFOHEADER& header, std::vector<qb::RGBQUAD> palette,
               std::vector<uint8_t> bits);
    void Clear();

    bool empty() const { return info_.empty(); }
    int32_t width() const { return empty() ? 0 : header().biWidth; }
    int32_t height() const { return empty() ? 0 : header().biHeight; }
    int32_t bitCount() const { return empty() ? 0 : header().biBitCount; }
    int32_t xPelsPerMeter() const { return empty() ? 0 : header().biXPelsPerMeter; }
    int32_t yPelsPerMeter() const { return empty() ? 0 : header().biYPelsPerMeter; }
    int32_t infoSize() const { return static_cast<int32_t>(info_.size()); }
    int32_t bitsSize() const { return static_cast<int32_t>(bits_.size()); }
    int32_t paletteEntries() const;

    // A value of 71 or less leaves that field as it is.
    void SetResolutionDpi(int32_t xDpi, int32_t yDpi);
    double WidthInPoints() const;
    double HeightInPoints() const;
    int32_t RowStride() const;

    const qb::RGBQUAD* palette() const;
    uint8_t* pixels() { return bits_.empty() ? nullptr : bits_.data(); }
    const uint8_t* pixels() const { return bits_.empty() ? nullptr : bits_.data(); }
    // Row y counted from the top of the picture.
    uint8_t* RowFromTop(int32_t y) { return bits_.data() + StoredOffset(y); }
    const uint8_t* RowFromTop(int32_t y) const { return bits_.data() + StoredOffset(y); }

    // Packed value; -1 outside the picture or for bit counts other than 1, 4, 8, 24, 32.
    int32_t GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, int32_t value);

    // Nearest-neighbour resampling; the result has no resolution.
    bool Resize(int32_t newWidth, int32_t newHeight);
    bool RotateClockwise();
    bool Rotate180();
    bool RotateCounterClockwise();
    // Palette picture to 24 bits per pixel (no resolution); false for 9 bits or more.
    bool ConvertTo24Bit();
    // Copies a w x h rectangle of src at (sx, sy) to (dx, dy); outside the source reads white,
    // outside this image is dropped. Both images must be 24-bit.
    bool Blit(int32_t dx, int32_t dy, const RasterImage& src, int32_t sx, int32_t sy, int32_t w,
              int32_t h);

private:
    enum class Turn { Clockwise, Half, CounterClockwise };
    const qb::BITMAPINFOHEADER& header() const {
        return *reinterpret_cast<const qb::BITMAPINFOHEADER*>(info_.data());
    }
    qb::BITMAPINFOHEADER& header() {
        return *reinterpret_cast<qb::BITMAPINFOHEADER*>(info_.data());
    }
    std::size_t StoredOffset(int32_t y) const;
    bool Rotate(Turn turn);
    // Replaces this image with `built` (its header, palette and rows).
    void TakeOver(RasterImage& built);

    std::vector<uint8_t> info_;
    std::vector<uint8_t> bits_;
};

// Limits on any picture this class builds: a side and the pixel count.
constexpr int64_t kMaxRasterSide = 65535;
constexpr int64_t kMaxRasterPixels = int64_t{1} << 27;

} // namespace qbsupport
