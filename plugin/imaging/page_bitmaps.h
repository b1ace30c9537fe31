// A page rendered into a bitmap at a percentage scale, and that bitmap written as a BMP or JPEG
// file or packed as a DIB in a global block.
#pragma once

#include "platform/device_context.h"
#include "platform/global_memory.h"

#include <cstdint>

namespace qbsupport {

// The page at scale percent (one pixel per point at 100) on a 24-bit bitmap, or null when the
// file, the page or the bitmap cannot be had. The caller deletes the bitmap.
HBITMAP RenderPageBitmap(const char* pdfPath, int64_t pageNumber, int32_t scale);

// Each writer replaces the file as a whole: on failure the old file stays as it was.
// Writes the bitmap as a BMP file; 1 or 0.
int32_t WritePageBmpFile(const char* path, HBITMAP bitmap);
// Writes the bitmap as a baseline JFIF file with optimised Huffman tables; 1 or 0. Quality goes
// to the library as given (it clamps).
int32_t WriteJpegFile(const char* path, HBITMAP bitmap, int32_t quality);

// The bitmap as a packed DIB in a movable, zero-initialised global block (header, room for a
// colour table of 256 entries, rows after the table); null on failure. Free it with FreeDib.
HGLOBAL BitmapToDib(HBITMAP bitmap);
void FreeDib(HGLOBAL dib);

} // namespace qbsupport
