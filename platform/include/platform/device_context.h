// Memory device contexts over 24-bit BGR bottom-up surfaces, and drawing packed DIBs onto them.
// Surfaces are true-colour and have no logical palette: a DIB colour table is always read as RGB,
// whatever colour use the caller names. Device coordinates run from the top-left corner.
#pragma once

#include <stddef.h>
#include <stdint.h>

/* Handles are opaque; C callers (the image library's header) only pass them along. */
typedef struct QbDeviceContext* HDC;
typedef struct QbBitmap* HBITMAP;

#ifdef __cplusplus

#include "platform/dib.h"

namespace qb {

constexpr unsigned DIB_RGB_COLORS = 0;
constexpr unsigned DIB_PAL_COLORS = 1;
constexpr uint32_t SRCCOPY = 0x00CC0020;

// Stretch modes; HALFTONE averages the covered source area when shrinking.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// A view of a 24-bit surface: `height` rows of `stride` bytes, the bottom row first.
struct SurfaceView {
    uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
};

// A memory device context; `compatibleWith` is accepted for the familiar shape and ignored.
// It starts with a 1x1 white surface selected, as a fresh memory context does.
HDC CreateCompatibleDC(HDC compatibleWith);
bool DeleteDC(HDC dc);

// A DIB section: a 24-bit bottom-up surface described by `header` (biBitCount 24, BI_RGB,
// biHeight > 0). `bits` receives the pixel rows. Contents start zeroed. Null on bad headers or
// when memory is short.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFOHEADER* header, unsigned colorUse, void** bits);
// Selects a bitmap into the context; returns the one it replaces (null on failure).
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
// Frees a bitmap that is not selected into any context.
bool DeleteObject(HBITMAP bitmap);
// The surface of a bitmap, or of the bitmap selected into a context.
SurfaceView BitmapSurface(HBITMAP bitmap);
SurfaceView DCSurface(HDC dc);

// No logical palettes exist; returns 0 (no entries realized).
unsigned RealizePalette(HDC dc);
// Returns the previous mode, 0 for a null context or an unknown mode.
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);

// Copies source rows of a packed DIB unscaled to (xDest, yDest). `bits` holds scan lines
// startScan .. startScan + scanLines - 1 (bottom-up numbering); (xSrc, ySrc) is the lower-left
// corner of the source rectangle. Returns the number of scan lines drawn, 0 on failure.
int SetDIBitsToDevice(HDC dc, int xDest, int yDest, uint32_t width, uint32_t height, int xSrc,
                      int ySrc, unsigned startScan, unsigned scanLines, const void* bits,
                      const BITMAPINFOHEADER* header, unsigned colorUse);

// Scales the source rectangle of a bottom-up DIB (ySrc counted from the bottom row) onto the
// destination rectangle with the context's stretch mode. Only SRCCOPY is supported. Returns the
// number of scan lines drawn, 0 on failure.
int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFOHEADER* header,
                  unsigned colorUse, uint32_t rop);

} // namespace qb

#endif
