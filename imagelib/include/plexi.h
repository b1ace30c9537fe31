/* Plexi: multi-page raster images as packed DIBs in movable global memory blocks.
 *
 * DIB handles returned by the library belong to the caller: lock them with GlobalLock to read
 * them and release them with DIBFree (or GlobalFree). Page numbers are 0-based. Calls must not
 * overlap: the library keeps process-wide copier settings, and the TIFF file last read stays open
 * between calls (while it is unchanged) so that its pages are found without walking the file. */
#ifndef PLEXI_H
#define PLEXI_H

#include <stdint.h>

#include "platform/device_context.h"
#include "platform/global_memory.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define PLEXI_API __attribute__((visibility("default")))
#else
#define PLEXI_API
#endif

/* Called with a progress value and the record's userData; returns nonzero to go on, 0 to
 * cancel the operation. */
typedef int32_t (*PlexiProgressProc)(int32_t value, uint32_t userData);

/* Caller-owned progress record. It is used only when `size` is at least
 * sizeof(PlexiProgress) and `enabled` is 1 or more; `base` and `span` are the current progress
 * slice, written by the library (a caller normally sets both to 0). */
typedef struct PlexiProgress {
    uint32_t size;
    int32_t enabled;
    PlexiProgressProc callback;
    uint32_t userData;
    int32_t base;
    uint32_t span;
} PlexiProgress;

/* Ordinal 101: number of pages of a TIFF file; 0 when it cannot be opened as TIFF. A page the
 * file names but whose directory cannot be read (the file cut short or damaged) is counted and
 * reported, so that loading it fails and says why. */
PLEXI_API int32_t Plexi_PageCount(const char* tiffPath);
/* Ordinal 102: one TIFF page as a DIB handle; null on failure or cancel. Messages about a page
 * that cannot be loaded start "Page N: " (N counted from 1). */
PLEXI_API HGLOBAL Plexi_LoadDIB(const char* tiffPath, int32_t page, PlexiProgress* progress);
/* Ordinal 103: one TIFF page written as a BMP file; 1 when written, else 0. */
PLEXI_API int32_t Plexi_SaveBMP(const char* tiffPath, int32_t page, const char* bmpPath);
/* Ordinal 110: TIFF and JPEG files (null-terminated array of paths) combined into one
 * multi-page TIFF; nonzero when every input was added, else 0. */
PLEXI_API int32_t Plexi_CombineMultiImages(const char* outputPath, const char* const* inputPaths,
                                           PlexiProgress* progress);
/* Ordinal 201: an EPSON Scan multi-page file converted to TIFF; 1 when every page was
 * converted, else 0. */
PLEXI_API int32_t Plexi_ConvertFromEpsonScan(const char* outputPath, const char* epsonPath,
                                             PlexiProgress* progress);
/* Ordinal 202: page count from the EPSON Scan companion .ini; 0 when there is none. */
PLEXI_API int32_t EPSONScan_PageCount(const char* epsonPath);
/* Ordinal 203: one page of an EPSON Scan file as a DIB handle; null on failure. */
PLEXI_API HGLOBAL EPSONScan_LoadDIB(const char* epsonPath, int32_t page, PlexiProgress* progress);
/* Ordinal 500: frees a DIB handle; returns what GlobalFree returns (null on success). */
PLEXI_API HGLOBAL DIBFree(HGLOBAL dib);
/* Ordinal 501: draws a DIB unscaled; width/height -1 mean the DIB's. 1 when drawn, 0 when the
 * handle or context is null or the block does not hold a DIB. Both drawing functions take
 * bottom-up DIBs only, the kind the library makes; a top-down one (negative height) gives 0. */
PLEXI_API int32_t DIBDraw(HGLOBAL dib, HDC dc, int32_t x, int32_t y, int32_t width, int32_t height,
                          int32_t srcX, int32_t srcY);
/* Ordinal 502: draws a DIB scaled (halftone); source width/height -1 mean the DIB's. */
PLEXI_API int32_t DIBStretchDraw(HGLOBAL dib, HDC dc, int32_t srcX, int32_t srcY, int32_t srcWidth,
                                 int32_t srcHeight, int32_t destX, int32_t destY, int32_t destWidth,
                                 int32_t destHeight);
/* Ordinal 600: 1 when some page is LZW-compressed, else 0. */
PLEXI_API int32_t Plexi_IsLZW(const char* tiffPath);
/* Ordinal 610: colour space of a page: 1 grey/bilevel, 2 RGB, 3 palette, 4 CMYK, 5 Lab,
 * 255 other; 0 on failure. */
PLEXI_API int32_t Plexi_GetCSInfo(const char* tiffPath, int32_t page);
/* Ordinal 611: bits per sample of a page; -1 on failure. */
PLEXI_API int32_t Plexi_GetBPS(const char* tiffPath, int32_t page);
/* Ordinal 620: one TIFF page copied into a new TIFF file; 1 when written, else 0. */
PLEXI_API int32_t Plexi_SaveTIFF(const char* sourcePath, int32_t page, const char* newPath);

/* biCompression of a Plexi_LoadG4Data block: Group 4 (T.6) coded rows follow the colour table. */
#define PLEXI_BI_GROUP4 0x34474343u /* "CCG4" */
/* An extension beside the 14 exports: exported by name only, not in the ordinal table. A page
 * stored as one plain Group 4 strip, without decoding it: a movable block of a BITMAPINFOHEADER (1
 * bit, biCompression PLEXI_BI_GROUP4, biSizeImage = coded bytes, the page's resolution), the
 * two-entry colour table Plexi_LoadDIB gives the page, then the strip's bytes as stored. Null when
 * the page is laid out otherwise (load its DIB instead), on a read error or on cancel. Progress as
 * Plexi_LoadDIB reports it for the page. */
PLEXI_API HGLOBAL Plexi_LoadG4Data(const char* tiffPath, int32_t page, PlexiProgress* progress);

/* An extension, by name only: closes the TIFF file kept open between calls, for a caller that
 * keeps the library loaded after it is done with the file (which may be removed). The next call
 * opens its file anew. */
PLEXI_API void Plexi_CloseKeptFile(void);

#ifdef __cplusplus
}
#endif

#endif /* PLEXI_H */
