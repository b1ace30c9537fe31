/*
 * Converts sizes, margins and offsets into the host's 16.16 fixed-point values with saturation,
 * and places a header or footer text's origin for each page rotation. ComputeStampMatrix adds
 * crop-box edges, margins and text extents in 64 bits and saturates the result into the matrix's
 * translation. RotateTextMatrix separately sets the turning part.
 */
#include "stamping/stamp_matrix.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace qbsupport {

using namespace qbapi;

namespace {

// A 16.16 value from its scaled form, truncated and saturated symmetrically, so that it can be
// negated.
ASFixed saturatedFixed(double scaled) {
    // NaN fails the self-comparison and yields 0.
    if (!(scaled == scaled))
        return 0;
    // Clamping to ±INT32_MAX keeps INT32_MIN out, so negating any result stays in range.
    return static_cast<ASFixed>(std::clamp(scaled, -double(INT32_MAX), double(INT32_MAX)));
}

int64_t half(int64_t difference) {
    // Goes through double and truncates toward zero: 3 gives 1 and −3 gives −1.
    return static_cast<int64_t>(static_cast<double>(difference) * 0.5);
}

} // namespace

ASFixed StampFixed(double value) {
    // Adds half before the truncating cast: 12 points becomes 786432.5, which is stored as 786432.
    return saturatedFixed(value * 65536.0 + 0.5);
}

// Margins are truncated without rounding, as they always were.
ASFixed MillimetresFixed(double millimetres) {
    return saturatedFixed(millimetres * kPointsPerMillimetre * 65536.0);
}

ASFixed SaturatedFixed(int64_t value) {
    return static_cast<ASFixed>(std::clamp<int64_t>(value, -INT32_MAX, INT32_MAX));
}

ASFixedMatrix ComputeStampMatrix(const StampGeometry& g) {
    const ASFixed size = StampFixed(g.size);
    const int64_t w = StampFixed(g.textWidth);
    const int64_t halfW = StampFixed(g.textWidth * 0.5);
    // A height already in 16.16 is taken as it is; a height in points is converted.
    const int64_t h = g.heightIsFixed ? SaturatedFixed(static_cast<int64_t>(g.textHeight))
                                      : StampFixed(g.textHeight);
    const int64_t m = MillimetresFixed(g.horizontalMargin);
    const int64_t v = MillimetresFixed(g.verticalMargin);
    const int64_t L = g.pageBox.left, T = g.pageBox.top, R = g.pageBox.right, B = g.pageBox.bottom;
    const bool header = g.band == kBandHeader;

    ASFixedMatrix matrix{size, 0, 0, size, 0, 0};
    int64_t along = 0, across = 0;
    switch (g.rotation) {
    case 90:
        // At 90 the reader's left-to-right runs from bottom to top along v, and the header lies
        // along the box's left edge.
        along = g.alignment == kPositionLeft    ? B + m
                : g.alignment == kPositionRight ? T - m - w
                                                : B + half(T - B) + m - halfW;
        across = header ? L + v + h : R - v;
        matrix.v = SaturatedFixed(along);
        matrix.h = SaturatedFixed(across);
        break;
    case 180:
        along = g.alignment == kPositionLeft    ? R - m
                : g.alignment == kPositionRight ? L + m + w
                                                : R - half(R - L) - m + halfW;
        across = header ? B + v + h : T - v;
        matrix.h = SaturatedFixed(along);
        matrix.v = SaturatedFixed(across);
        break;
    case 270:
        along = g.alignment == kPositionLeft    ? T - m
                : g.alignment == kPositionRight ? B + m + w
                                                : T - half(T - B) - m + halfW;
        across = header ? R - v - h : L + v;
        matrix.v = SaturatedFixed(along);
        matrix.h = SaturatedFixed(across);
        break;
    // This case also covers any rotation other than 90, 180 or 270. Example with a page from 0 to
    // 612 points, centre alignment, no margin and width 20: along = 306 − 10 = 296 points. A
    // header's baseline sits v + h below the top, and a footer's sits v above the bottom.
    default:
        along = g.alignment == kPositionLeft    ? L + m
                : g.alignment == kPositionRight ? R - m - w
                                                : L + half(R - L) + m - halfW;
        across = header ? T - v - h : B + v;
        matrix.h = SaturatedFixed(along);
        matrix.v = SaturatedFixed(across);
        break;
    }
    return matrix;
}

// Sets only a to d and leaves the translation alone. Rotation 0, or any value other than 90, 180
// or 270, leaves the matrix unchanged.
void RotateTextMatrix(ASFixedMatrix& matrix, int rotation, ASFixed s) {
    switch (rotation) {
    case 90:
        matrix.a = 0, matrix.b = s, matrix.c = -s, matrix.d = 0;
        break;
    case 180:
        matrix.a = -s, matrix.b = 0, matrix.c = 0, matrix.d = -s;
        break;
    case 270:
        matrix.a = 0, matrix.b = -s, matrix.c = s, matrix.d = 0;
        break;
    default:
        break;
    }
}

} // namespace qbsupport
