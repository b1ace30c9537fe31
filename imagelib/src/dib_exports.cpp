// Freeing and drawing DIB handles.
#include "export_guard.h"
#include "plexi.h"

#include "platform/dib.h"

#include <algorithm>
#include <cstdint>

namespace {

// The header of a locked DIB block, or null when the block does not hold the whole DIB its
// header describes (so drawing never reads past the block).
const qb::BITMAPINFOHEADER* lockedHeader(HGLOBAL dib, const uint8_t* data) {
    if (!data || GlobalSize(dib) < sizeof(qb::BITMAPINFOHEADER))
        return nullptr;
    auto* header = reinterpret_cast<const qb::BITMAPINFOHEADER*>(data);
    if (header->biHeight < 0 || !qb::DibFitsIn(*header, GlobalSize(dib)))
        return nullptr;
    return header;
}

// A DIB locked while it is drawn; false when its block cannot be drawn from.
class DrawnDib {
public:
    explicit DrawnDib(HGLOBAL dib) : lock_(dib), header_(lockedHeader(dib, lock_.bytes())) {}
    explicit operator bool() const { return header_ != nullptr; }
    const qb::BITMAPINFOHEADER* header() const { return header_; }
    const uint8_t* rows() const { return lock_.bytes() + qb::DibPixelOffset(*header_); }
    // A width or height of -1 stands for the DIB's own.
    void ownSizeFor(int32_t& width, int32_t& height) const {
        if (width == -1)
            width = header_->biWidth;
        if (height == -1)
            height = header_->biHeight;
    }

private:
    qb::GlobalLockGuard lock_;
    const qb::BITMAPINFOHEADER* header_;
};

// The first source row counted from the bottom, worked out wide so that no caller value overflows.
int32_t bottomUpSourceY(int32_t dibHeight, int32_t height, int32_t srcY) {
    int64_t y = int64_t(dibHeight) - height + srcY;
    return static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
}

// Runs draw on the locked DIB and answers 1; 0 when the handle, the context or the block cannot
// be drawn from. Nothing thrown leaves the export.
template <class Draw> int32_t drawLocked(HGLOBAL dib, HDC dc, Draw&& draw) {
    return plexi::TrapExport<int32_t>(0, [&]() -> int32_t {
        if (!dib || !dc)
            return 0;
        DrawnDib source(dib);
        if (!source)
            return 0;
        draw(source);
        return 1;
    });
}

} // namespace

extern "C" HGLOBAL DIBFree(HGLOBAL dib) {
    return plexi::TrapExport<HGLOBAL>(dib, [&] { return GlobalFree(dib); });
}

extern "C" int32_t DIBDraw(HGLOBAL dib, HDC dc, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t srcX, int32_t srcY) {
    return drawLocked(dib, dc, [&](DrawnDib& source) {
        qb::RealizePalette(dc);
        source.ownSizeFor(width, height);
        const qb::BITMAPINFOHEADER* header = source.header();
        // Our surfaces have no palette: the colour table holds RGB values and is read as such.
        qb::SetDIBitsToDevice(dc, x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                              srcX, bottomUpSourceY(header->biHeight, height, srcY), 0,
                              static_cast<unsigned>(header->biHeight), source.rows(), header,
                              qb::DIB_RGB_COLORS);
    });
}

extern "C" int32_t DIBStretchDraw(HGLOBAL dib, HDC dc, int32_t srcX, int32_t srcY, int32_t srcWidth,
                                  int32_t srcHeight, int32_t destX, int32_t destY,
                                  int32_t destWidth, int32_t destHeight) {
    return drawLocked(dib, dc, [&](DrawnDib& source) {
        source.ownSizeFor(srcWidth, srcHeight);
        qb::SetStretchBltMode(dc, qb::HALFTONE);
        qb::StretchDIBits(dc, destX, destY, destWidth, destHeight, srcX, srcY, srcWidth, srcHeight,
                          source.rows(), source.header(), qb::DIB_RGB_COLORS, qb::SRCCOPY);
    });
}
