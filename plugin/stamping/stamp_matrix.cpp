#include "stamping/stamp_matrix.h"

namespace qbsupport {

using namespace qbapi;

ASFixed StampFixed(double value) {
    return static_cast<ASFixed>(value * 65536.0 + 0.5);
}

namespace {

// Margins are truncated without rounding, as they always were.
ASFixed marginFixed(double millimetres) {
    return static_cast<ASFixed>(millimetres * kPointsPerMillimetre * 65536.0);
}

ASFixed half(ASFixed difference) {
    return static_cast<ASFixed>(difference * 0.5);
}

} // namespace

ASFixedMatrix ComputeStampMatrix(const StampGeometry& g) {
    const ASFixed size = StampFixed(g.size);
    const ASFixed w = StampFixed(g.textWidth);
    const ASFixed halfW = StampFixed(g.textWidth * 0.5);
    const ASFixed h =
        g.heightIsFixed ? static_cast<ASFixed>(g.textHeight) : StampFixed(g.textHeight);
    const ASFixed m = marginFixed(g.horizontalMargin);
    const ASFixed v = marginFixed(g.verticalMargin);
    const ASFixed L = g.pageBox.left, T = g.pageBox.top, R = g.pageBox.right, B = g.pageBox.bottom;
    const bool header = g.band == kBandHeader;

    ASFixedMatrix matrix{size, 0, 0, size, 0, 0};
    ASFixed along = 0, across = 0;
    switch (g.rotation) {
    case 90:
        along = g.alignment == kPositionLeft    ? B + m
                : g.alignment == kPositionRight ? T - m - w
                                                : B + half(T - B) + m - halfW;
        across = header ? L + v + h : R - v;
        matrix.v = along;
        matrix.h = across;
        break;
    case 180:
        along = g.alignment == kPositionLeft    ? R - m
                : g.alignment == kPositionRight ? L + m + w
                                                : R - half(R - L) - m + halfW;
        across = header ? B + v + h : T - v;
        matrix.h = along;
        matrix.v = across;
        break;
    case 270:
        along = g.alignment == kPositionLeft    ? T - m
                : g.alignment == kPositionRight ? B + m + w
                                                : T - half(T - B) - m + halfW;
        across = header ? R - v - h : L + v;
        matrix.v = along;
        matrix.h = across;
        break;
    default:
        along = g.alignment == kPositionLeft    ? L + m
                : g.alignment == kPositionRight ? R - m - w
                                                : L + half(R - L) + m - halfW;
        across = header ? T - v - h : B + v;
        matrix.h = along;
        matrix.v = across;
        break;
    }
    return matrix;
}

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
