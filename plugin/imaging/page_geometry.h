// Page geometry shared by the rendering commands: the thumbnail fit and the page matrix that puts
// the crop box's top-left corner, as the rotated page is seen, at the device origin.
#pragma once

#include "pdfhost/api/types.h"

#include <cstdint>

namespace qbsupport {

// The crop box and rotation as the host reports them for a page.
struct PageGeometry {
    qbapi::ASFixedRect crop{};
    qbapi::ASInt32 rotate = 0;
};

// Reads the crop box and rotation; raises the host's error.
PageGeometry ReadPageGeometry(qbapi::PDPage page);

// The page's size in whole points (truncated), width and height swapped for 90 and 270.
void PageSizeInPoints(const PageGeometry& geometry, int32_t* width, int32_t* height);

// Thumbnail fit: with a positive box and page, scale = min(bw*100/w, bh*100/h) and the page size
// scaled by it; otherwise nothing changes and the scale stays 100.
void FitToBox(int32_t boxWidth, int32_t boxHeight, int32_t* width, int32_t* height, int32_t* scale);

// The page matrix for an integer percentage (s = 655 x scale, edges from the box div 100).
qbapi::ASFixedMatrix PageMatrixPercent(const qbapi::ASFixedRect& box, int32_t rotate,
                                       int32_t scale);
// The page matrix for a zoom factor (s = trunc(zoom x 65536), edges truncated).
qbapi::ASFixedMatrix PageMatrixZoom(const qbapi::ASFixedRect& box, int32_t rotate, double zoom);

// The view box of 2201: moved by the offsets (16.16) as the rotated page is seen, wrapping as
// 32-bit arithmetic does; unchanged for a rotation other than 0, 90, 180 or 270.
void MoveBox(qbapi::ASFixedRect* box, int32_t rotate, qbapi::ASFixed dx, qbapi::ASFixed dy);
// Narrows the box to the part seen at zoom z, from its top-left corner.
void NarrowBox(qbapi::ASFixedRect* box, double z);

// A double as a 32-bit value, truncated toward zero and held to the 32-bit range.
int32_t TruncToInt32(double value);

} // namespace qbsupport
