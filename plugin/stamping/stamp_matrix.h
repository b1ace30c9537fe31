// Where a text stamp goes: the text matrix from the page box, rotation, band, alignment and
// margins, so that the text reads upright at the edge the reader sees.
#pragma once

#include "pdfhost/api/types.h"

#include <cstdint>

namespace qbsupport {

enum StampBand : int { kBandHeader = 0, kBandFooter = 1 };
enum StampPosition : int { kPositionCentre = 0, kPositionRight = 1, kPositionLeft = 2 };

struct StampGeometry {
    qbapi::ASFixedRect pageBox{}; // crop box in user space
    int rotation = 0;             // 0, 90, 180, 270 as the host reports it
    double size = 0;              // font size, points
    double textWidth = 0;         // points
    StampBand band = kBandHeader;
    StampPosition alignment = kPositionCentre;
    double verticalMargin = 0;   // millimetres
    double horizontalMargin = 0; // millimetres
    double textHeight = 0;       // points, or already 16.16 when heightIsFixed
    bool heightIsFixed = false;
};

// Millimetres to points as the stamps have always measured them: 20/7 points per millimetre.
constexpr double kPointsPerMillimetre = 2.857142857142857;

// The unrotated matrix (a = d = size) with the translation for the rotation.
qbapi::ASFixedMatrix ComputeStampMatrix(const StampGeometry& geometry);

// Turns a, b, c, d with the page (sizeFixed is the font size in 16.16); keeps the translation.
// Rotation 0 and any other value leave the matrix as it is.
void RotateTextMatrix(qbapi::ASFixedMatrix& matrix, int rotation, qbapi::ASFixed sizeFixed);

// The 16.16 form of a size or width: times 65536, plus one half, truncated. Out of range (a
// request may ask for any size) it saturates at +-0x7FFFFFFF, as the host's fixed arithmetic
// does; NaN gives 0.
qbapi::ASFixed StampFixed(double value);
// The 16.16 form of a distance in millimetres, truncated; saturates the same way.
qbapi::ASFixed MillimetresFixed(double millimetres);
// A position summed from 16.16 values in 64 bits, saturated the same way.
qbapi::ASFixed SaturatedFixed(int64_t value);

} // namespace qbsupport
