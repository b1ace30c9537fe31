// Memory device contexts and the 24-bit bitmaps selected into them.
#include "platform/device_context.h"

#include <cstring>
#include <new>
#include <vector>

// Pixels are rows of `stride` bytes at three bytes a pixel. `selectedInto` is the context this
// bitmap is selected into, or null. While it is set, DeleteObject refuses the bitmap and
// SelectObject refuses any other context.
struct QbBitmap {
    int width = 0;
    int height = 0;
    size_t stride = 0;
    std::vector<uint8_t> pixels;
    HDC selectedInto = nullptr;
};

struct QbDeviceContext {
    HBITMAP stock = nullptr;    // the 1x1 surface a fresh context holds
    HBITMAP selected = nullptr; // what drawing goes to
    int stretchMode = qb::BLACKONWHITE;
};

namespace qb {
namespace {

// Allocates `height` rows of DibRowStride(width, 24) bytes, with every byte set to `fill`. An
// allocation failure gives null instead of an exception, and each caller turns that into its own
// failure.
HBITMAP newBitmap(int width, int height, uint8_t fill) {
    size_t stride = DibRowStride(width, 24);
    auto* bitmap = new (std::nothrow) QbBitmap;
    if (!bitmap)
        return nullptr;
    try {
        bitmap->pixels.assign(stride * static_cast<size_t>(height), fill);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    bitmap->stride = stride;
    return bitmap;
}

} // namespace

HDC CreateCompatibleDC(HDC) {
    auto* dc = new (std::nothrow) QbDeviceContext;
    if (!dc)
        return nullptr;
    dc->stock = newBitmap(1, 1, 0xff);
    if (!dc->stock) {
        delete dc;
        return nullptr;
    }
    dc->stock->selectedInto = dc;
    dc->selected = dc->stock;
    return dc;
}

bool DeleteDC(HDC dc) {
    if (!dc)
        return false;
    // Clearing the mark lets the caller free its bitmap with DeleteObject afterwards.
    if (dc->selected && dc->selected != dc->stock)
        dc->selected->selectedInto = nullptr; // the bitmap outlives its context, as on Windows
    delete dc->stock;
    delete dc;
    return true;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFOHEADER* header, unsigned, void** bits) {
    if (bits)
        *bits = nullptr;
    // Only uncompressed 24-bit bottom-up headers are taken. The size test below divides rather
    // than multiplies, so the test itself cannot overflow: a 60000-byte stride with a height of
    // 20000 exceeds 2^30 / 20000 = 53687 and is refused.
    if (!header || header->biSize < sizeof(BITMAPINFOHEADER) || header->biBitCount != 24 ||
        header->biCompression != BI_RGB || header->biWidth <= 0 || header->biHeight <= 0)
        return nullptr;
    // Refuse surfaces of more than 1 GiB rather than trusting any size we are handed.
    if (DibRowStride(header->biWidth, 24) > (size_t(1) << 30) / size_t(header->biHeight))
        return nullptr;
    HBITMAP bitmap = newBitmap(header->biWidth, header->biHeight, 0);
    // `bits` points into the bitmap's own buffer and stays valid until the bitmap is deleted.
    if (bitmap && bits)
        *bits = bitmap->pixels.data();
    return bitmap;
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
    // A bitmap selected into another context is refused. Selecting one that is already in `dc`
    // just returns it again.
    if (!dc || !bitmap || (bitmap->selectedInto && bitmap->selectedInto != dc))
        return nullptr;
    HBITMAP previous = dc->selected;
    if (previous)
        previous->selectedInto = nullptr;
    bitmap->selectedInto = dc;
    dc->selected = bitmap;
    return previous;
}

bool DeleteObject(HBITMAP bitmap) {
    if (!bitmap || bitmap->selectedInto)
        return false;
    delete bitmap;
    return true;
}

SurfaceView BitmapSurface(HBITMAP bitmap) {
    if (!bitmap)
        return SurfaceView{};
    return SurfaceView{bitmap->pixels.data(), bitmap->width, bitmap->height, bitmap->stride};
}

SurfaceView DCSurface(HDC dc) {
    return dc ? BitmapSurface(dc->selected) : SurfaceView{};
}

unsigned RealizePalette(HDC) {
    return 0;
}

int SetStretchBltMode(HDC dc, int mode) {
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

int GetStretchBltMode(HDC dc) {
    return dc ? dc->stretchMode : 0;
}

} // namespace qb
