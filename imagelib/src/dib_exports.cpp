// Freeing and drawing DIB handles.
#include "plexi.h"

#include "platform/dib.h"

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

} // namespace

extern "C" HGLOBAL DIBFree(HGLOBAL dib) {
    return GlobalFree(dib);
}

extern "C" int32_t DIBDraw(HGLOBAL dib, HDC dc, int32_t x, int32_t y, int32_t width, int32_t height,
                           int32_t srcX, int32_t srcY) {
    if (!dib || !dc)
        return 0;
    qb::GlobalLockGuard lock(dib);
    const qb::BITMAPINFOHEADER* header = lockedHeader(dib, lock.bytes());
    if (!header)
        return 0;
    qb::RealizePalette(dc);
    if (width == -1)
        width = header->biWidth;
    if (height == -1)
        height = header->biHeight;
    const uint8_t* rows = lock.bytes() + qb::DibPixelOffset(*header);
    // Our surfaces have no palette: the colour table holds RGB values and is read as such.
    qb::SetDIBitsToDevice(dc, x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                          srcX, header->biHeight - height + srcY, 0,
                          static_cast<unsigned>(header->biHeight), rows, header,
                          qb::DIB_RGB_COLORS);
    return 1;
}

extern "C" int32_t DIBStretchDraw(HGLOBAL dib, HDC dc, int32_t srcX, int32_t srcY, int32_t srcWidth,
                                  int32_t srcHeight, int32_t destX, int32_t destY,
                                  int32_t destWidth, int32_t destHeight) {
    if (!dib || !dc)
        return 0;
    qb::GlobalLockGuard lock(dib);
    const qb::BITMAPINFOHEADER* header = lockedHeader(dib, lock.bytes());
    if (!header)
        return 0;
    if (srcWidth == -1)
        srcWidth = header->biWidth;
    if (srcHeight == -1)
        srcHeight = header->biHeight;
    qb::SetStretchBltMode(dc, qb::HALFTONE);
    const uint8_t* rows = lock.bytes() + qb::DibPixelOffset(*header);
    qb::StretchDIBits(dc, destX, destY, destWidth, destHeight, srcX, srcY, srcWidth, srcHeight,
                      rows, header, qb::DIB_RGB_COLORS, qb::SRCCOPY);
    return 1;
}
