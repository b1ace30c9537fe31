/*
 * Turns a page's crop box and rotation into device sizes and page matrices for rendering.
 * ReadPageGeometry supplies the input, PageSizeInPoints and FitToBox size the bitmap, and
 * PageMatrixPercent or PageMatrixZoom build the matrix through one rotation switch. Sums of 16.16
 * values are formed in 64 bits and brought back through Wrap or TruncToInt32, so extreme boxes
 * wrap or saturate.
 */
#include "imaging/page_geometry.h"

#include "host/host_services.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qbsupport {
namespace {

using namespace qbapi;

// Fixed-point products of outside numbers can leave 32 bits; they wrap as 32-bit values do.
ASFixed Wrap(int64_t value) {
    // Going through unsigned types keeps the low 32 bits, the modular result, without signed
    // overflow.
    return static_cast<ASFixed>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// Each case maps the crop box's corner that is top-left on the rotated page to the origin. For 0,
// x′ = s·x − sL and y′ = sT − s·y, so (left, top) goes to (0, 0) and y grows downward.
ASFixedMatrix Matrix(int32_t rotate, ASFixed s, ASFixed sL, ASFixed sT, ASFixed sR, ASFixed sB) {
    switch (rotate) {
    case 90:
        return {0, s, s, 0, Wrap(-int64_t(sB)), Wrap(-int64_t(sL))};
    case 180:
        return {Wrap(-int64_t(s)), 0, 0, s, sR, Wrap(-int64_t(sB))};
    case 270:
        return {0, Wrap(-int64_t(s)), Wrap(-int64_t(s)), 0, sT, sR};
    default:
        // 0, and the values the host never reports.
        return {s, 0, 0, Wrap(-int64_t(s)), Wrap(-int64_t(sL)), sT};
    }
}

} // namespace

int32_t TruncToInt32(double value) {
    if (std::isnan(value))
        return 0;
    double t = std::trunc(value);
    if (t >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (t <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

PageGeometry ReadPageGeometry(PDPage page) {
    PageGeometry geometry;
    Host().model->pageGetCropBox(page, &geometry.crop);
    geometry.rotate = Host().model->pageGetRotate(page);
    return geometry;
}

void PageSizeInPoints(const PageGeometry& g, int32_t* width, int32_t* height) {
    *width = TruncToInt32((int64_t(g.crop.right) - g.crop.left) / 65536.0);
    *height = TruncToInt32((int64_t(g.crop.top) - g.crop.bottom) / 65536.0);
    if (g.rotate == 90 || g.rotate == 270)
        std::swap(*width, *height);
}

void FitToBox(int32_t boxWidth, int32_t boxHeight, int32_t* width, int32_t* height,
              int32_t* scale) {
    *scale = 100;
    if (boxWidth <= 0 || boxHeight <= 0 || *width <= 0 || *height <= 0)
        return;
    // Example: a 100×100 box and a 612×792 page give 16 and 12, so the scale is 12 and the
    // thumbnail 73×95.
    int64_t byWidth = int64_t(boxWidth) * 100 / *width;
    int64_t byHeight = int64_t(boxHeight) * 100 / *height;
    // Boxes of billions of pixels would overflow 32 bits; the scale stops at the largest.
    *scale = static_cast<int32_t>(std::min<int64_t>({byWidth, byHeight, INT32_MAX}));
    *width = static_cast<int32_t>(int64_t(*scale) * *width / 100);
    *height = static_cast<int32_t>(int64_t(*height) * *scale / 100);
}

ASFixedMatrix PageMatrixPercent(const ASFixedRect& box, int32_t rotate, int32_t scale) {
    int64_t S = scale;
    // Edges are divided by 100 before the multiply. A left edge of 72 points, 4718592, becomes
    // 47185 × 150 = 7077750 at scale 150, about 108 points. Scale 100 gives s = 65500.
    ASFixed sL = Wrap(int64_t(box.left / 100) * S);
    ASFixed sB = Wrap(int64_t(box.bottom / 100) * S);
    ASFixed sR = Wrap(int64_t(sL) + ((int64_t(box.right) - box.left) / 100) * S);
    ASFixed sT = Wrap(int64_t(sB) + ((int64_t(box.top) - box.bottom) / 100) * S);
    return Matrix(rotate, Wrap(655 * S), sL, sT, sR, sB);
}

ASFixedMatrix PageMatrixZoom(const ASFixedRect& box, int32_t rotate, double zoom) {
    ASFixed s = TruncToInt32(zoom * 65536);
    ASFixed sL = TruncToInt32(box.left * zoom);
    ASFixed sB = TruncToInt32(box.bottom * zoom);
    ASFixed sR = Wrap(int64_t(sL) + TruncToInt32((double(box.right) - box.left) * zoom));
    ASFixed sT = Wrap(int64_t(sB) + TruncToInt32((double(box.top) - box.bottom) * zoom));
    return Matrix(rotate, s, sL, sT, sR, sB);
}

void MoveBox(ASFixedRect* box, int32_t rotate, ASFixed dx, ASFixed dy) {
    auto add = [](ASFixed& v, int64_t d) {
        v = static_cast<ASFixed>(static_cast<uint32_t>(static_cast<uint64_t>(v + d)));
    };
    int64_t h = 0, v = 0; // added to left/right and to top/bottom
    switch (rotate) {
    case 0:
        // On the unrotated page a positive dy moves the box down, so it is subtracted from the top
        // and bottom edges.
        h = dx, v = -int64_t(dy);
        break;
    case 90:
        h = -int64_t(dy), v = dx;
        break;
    case 180:
        h = -int64_t(dx), v = dy;
        break;
    case 270:
        h = dy, v = -int64_t(dx);
        break;
    default:
        return;
    }
    add(box->left, h), add(box->right, h), add(box->top, v), add(box->bottom, v);
}

void NarrowBox(ASFixedRect* box, double z) {
    // Height runs from top to bottom of this box. Right and bottom are recomputed from the kept
    // left and top, so z = 2 halves each side.
    double width = (box->right / 65536.0 - box->left / 65536.0) / z;
    double height = (box->bottom / 65536.0 - box->top / 65536.0) / z;
    // A tiny zoom makes the box wider than 16.16 holds: wrap as the other box sums do.
    box->right = Wrap(int64_t(box->left) + TruncToInt32(width * 65536 + 0.5));
    box->bottom = Wrap(int64_t(box->top) + TruncToInt32(height * 65536 + 0.5));
}

} // namespace qbsupport
