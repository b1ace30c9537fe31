// The library's page loaders and progress protocol, shared by every export that loads or
// reports progress. None of these throw.
#pragma once

#include "plexi.h"

#include <cstdint>
#include <tiffio.h>

namespace plexi {

// Whether CreateDib zeroes the pixel rows, or leaves them to a decoder that writes every byte of
// every row, padding included (and frees the DIB if it stops early).
enum class DibRows { Zeroed, WrittenByCaller };

// A movable block holding a BITMAPINFOHEADER, a zeroed colour table of 2^bits entries for up to
// 8 bits, and `height` padded rows. `requestedBits` maps 0-1 -> 1, 2-4 -> 4, 5-8 -> 8, anything
// above -> 24. Returned unlocked; null for sizes that are not positive, too large, or when memory
// is short.
HGLOBAL CreateDib(int64_t width, int64_t height, unsigned requestedBits,
                  DibRows rows = DibRows::Zeroed);

// Decodes the current directory of `tiff` into a new DIB, or null on failure or cancel.
// `progress` must already be accepted (or null).
HGLOBAL TiffPageToDib(TIFF* tiff, PlexiProgress* progress);

// Decodes a whole JPEG file into a new DIB (8-bit grey or 24-bit BGR), or null on failure or
// cancel; never shows a message. Accepts `progress` by prepared slice itself.
HGLOBAL JpegFileToDib(const char* path, PlexiProgress* progress);

// Prepared-slice acceptance: a record with a slice (span != 0) is used unchanged; a record
// without one is checked and given the slice 0/100. Returns the record to report to, or null.
PlexiProgress* AcceptPreparedSlice(PlexiProgress* progress);

// Checked acceptance with opening call: a passing record gets the slice 0/100 and is called once
// with 0. `record` receives the record to report to (or null); returns false when the opening
// call cancelled.
bool AcceptWithOpeningCall(PlexiProgress* progress, PlexiProgress** record);

// Calls the record's callback with `value`; true to go on (always true for a null record).
bool ReportProgress(PlexiProgress* record, uint32_t value);

} // namespace plexi
