// One image page of an import: a DIB (or a page's Group 4 data) from the image library becomes
// a new page of the document, filled by one image element.
#pragma once

#include "pdfhost/api/plugin_api.h"
#include "platform/dib.h"
#include "platform/global_memory.h"

#include <cstdint>
#include <optional>

namespace qbsupport {

// Points per pixel use 2833.92 = 72 × 39.36, the factor the image library stores dpi with;
// a resolution of 0 (or less) is one point per pixel. Values as trunc(v × 65536 + 0.5).
// Empty when a side does not fit 16.16 fixed point.
struct PageSize {
    qbapi::ASFixed width;
    qbapi::ASFixed height;
};
std::optional<PageSize> ImagePageSize(const qb::BITMAPINFOHEADER& header);

// The DCT encoding dictionary of a colour page (a direct dictionary of cosDoc): Columns, Rows,
// Colors 3, QFactor 0.9, Blend 1, HSamples and VSamples [2 1 1 2]. The null object when the
// host raises while building it.
qbapi::CosObj BuildDctParams(qbapi::CosDoc cosDoc, int32_t width, int32_t height);

// Adds the DIB as page `pageIndex` (after page pageIndex − 1) of doc. The DIB's pixels are
// turned, swapped or inverted and packed in place. 1 when the page was added; 0 on a host
// error, a DIB that is not a whole 1, 4, 8 or 24-bit page, or a cancel.
int32_t AddImagePage(qbapi::PDDoc doc, HGLOBAL dib, int32_t pageIndex);

// As AddImagePage, for a page's Group 4 data from the image library (Plexi_LoadG4Data): the
// data go into the image as they are, with the same progress steps and cancel checks. 0 as
// there, and for a block that does not hold such a page whole.
int32_t AddG4ImagePage(qbapi::PDDoc doc, HGLOBAL block, int32_t pageIndex);

} // namespace qbsupport
