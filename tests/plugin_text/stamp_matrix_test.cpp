/*
 * Tests ComputeStampMatrix, which turns a crop box, rotation, size, text extents, band, alignment
 * and margins into a 16.16 fixed text matrix. It is tried on an unrotated and a rotated A4 box.
 * RotateTextMatrix must turn only the linear part, and StampFixed must saturate doubles
 * symmetrically instead of overflowing. Expected positions are written in points and compared
 * within two fixed units, because the code truncates when it converts.
 */
#include "stamping/stamp_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace qbsupport;
using qbapi::ASFixed;
using qbapi::ASFixedMatrix;

namespace {

constexpr double kMargin = 10 * 2.857142857142857; // 10 mm as points: 28.571428...

ASFixed Fx(double points) {
    // Converts points to 16.16 fixed by truncation. It is used here only for the page box, whose
    // values are whole.
    return static_cast<ASFixed>(points * 65536.0);
}

double Pt(ASFixed v) {
    return v / 65536.0;
}

// Builds an A4 portrait crop box of 595 by 842 points, with size 10, text 50 points wide and 7
// tall, and margins of 10. heightIsFixed is left at its default.
StampGeometry A4(int rotation, StampBand band, StampPosition alignment) {
    StampGeometry g;
    g.pageBox = {Fx(0), Fx(842), Fx(595), Fx(0)};
    g.rotation = rotation;
    g.size = 10;
    g.textWidth = 50;
    g.band = band;
    g.alignment = alignment;
    g.verticalMargin = 10;
    g.horizontalMargin = 10;
    g.textHeight = 7;
    return g;
}

// A tolerance of two fixed units absorbs truncation in the conversions.
constexpr double kOneUnit = 1.0 / 65536;

TEST(StampMatrix, UnrotatedA4Positions) {
    // Footers sit a margin above the bottom. Headers sit a margin plus the 7 point height below
    // the top. Right alignment subtracts the margin and the 50 point width from 595. Centre adds
    // the margin to the page middle and subtracts half the width, e.g. 297.5 + 28.571 - 25 =
    // 301.07.
    struct {
        StampBand band;
        StampPosition alignment;
        double x, y;
    } cases[] = {
        {kBandFooter, kPositionLeft, kMargin, kMargin},
        {kBandFooter, kPositionRight, 595 - kMargin - 50, kMargin},
        {kBandFooter, kPositionCentre, 297.5 + kMargin - 25, kMargin},
        {kBandHeader, kPositionLeft, kMargin, 842 - kMargin - 7},
        {kBandHeader, kPositionRight, 595 - kMargin - 50, 842 - kMargin - 7},
    };
    for (const auto& c : cases) {
        ASFixedMatrix m = ComputeStampMatrix(A4(0, c.band, c.alignment));
        // At rotation 0 the linear part is a pure scale by the size, 10 << 16 in fixed.
        EXPECT_EQ(m.a, 10 << 16);
        EXPECT_EQ(m.d, 10 << 16);
        EXPECT_EQ(m.b, 0);
        EXPECT_EQ(m.c, 0);
        EXPECT_NEAR(Pt(m.h), c.x, 2 * kOneUnit) << c.band << "/" << c.alignment;
        EXPECT_NEAR(Pt(m.v), c.y, 2 * kOneUnit) << c.band << "/" << c.alignment;
    }
    // The margin is truncated, not rounded: 28.571428 * 65536 = 1872457.14.
    EXPECT_EQ(ComputeStampMatrix(A4(0, kBandFooter, kPositionLeft)).h, 1872457);
}

TEST(StampMatrix, RotatedPagesPlaceAlongAndAcrossTheReadingDirection) {
    // The page edges are L, T, R and B. m is the margin along the reading direction and v the
    // margin across it; w and h are the text width and height.
    const double L = 0, T = 842, R = 595, B = 0, m = kMargin, v = kMargin, w = 50, h = 7;
    // At 90 the reading direction runs up the page from B, so a left header has its baseline at x
    // = L + v + h and starts at B + m. At 180 and 270 the same offsets are taken from the other
    // edges.
    struct {
        int rotation;
        StampBand band;
        StampPosition alignment;
        double x, y;
    } cases[] = {
        {90, kBandHeader, kPositionLeft, L + v + h, B + m},
        {90, kBandFooter, kPositionRight, R - v, T - m - w},
        {90, kBandHeader, kPositionCentre, L + v + h, B + (T - B) / 2 + m - w / 2},
        {180, kBandFooter, kPositionRight, L + m + w, T - v},
        {180, kBandHeader, kPositionLeft, R - m, B + v + h},
        {180, kBandFooter, kPositionCentre, R - (R - L) / 2 - m + w / 2, T - v},
        {270, kBandHeader, kPositionLeft, R - v - h, T - m},
        {270, kBandFooter, kPositionRight, L + v, B + m + w},
        {270, kBandFooter, kPositionCentre, L + v, T - (T - B) / 2 - m + w / 2},
    };
    for (const auto& c : cases) {
        ASFixedMatrix m0 = ComputeStampMatrix(A4(c.rotation, c.band, c.alignment));
        EXPECT_NEAR(Pt(m0.h), c.x, 2 * kOneUnit) << c.rotation << " " << c.band << c.alignment;
        EXPECT_NEAR(Pt(m0.v), c.y, 2 * kOneUnit) << c.rotation << " " << c.band << c.alignment;
    }
}

// With heightIsFixed set, the height is already fixed (7 * 65536) and gives the same header
// position as 7 points unfixed.
TEST(StampMatrix, FixedHeightIsTakenAsItIs) {
    StampGeometry g = A4(0, kBandHeader, kPositionLeft);
    g.heightIsFixed = true;
    g.textHeight = 7 * 65536.0;
    EXPECT_NEAR(Pt(ComputeStampMatrix(g).v), 842 - kMargin - 7, 2 * kOneUnit);
}

// Each rotation turns the linear part by that angle with scale s; e.g. 90 gives b = s and c = -s.
// The translation stays at 111 and 222.
TEST(StampMatrix, RotateTextMatrixTurnsOnlyTheLinearPart) {
    const ASFixed s = 12 << 16;
    struct {
        int rotation;
        ASFixed a, b, c, d;
    } cases[] = {{0, s, 0, 0, s}, {90, 0, s, -s, 0}, {180, -s, 0, 0, -s}, {270, 0, -s, s, 0}};
    for (const auto& c : cases) {
        ASFixedMatrix m{s, 0, 0, s, 111, 222};
        RotateTextMatrix(m, c.rotation, s);
        EXPECT_EQ(m.a, c.a) << c.rotation;
        EXPECT_EQ(m.b, c.b) << c.rotation;
        EXPECT_EQ(m.c, c.c) << c.rotation;
        EXPECT_EQ(m.d, c.d) << c.rotation;
        EXPECT_EQ(m.h, 111);
        EXPECT_EQ(m.v, 222);
    }
}

// A request may ask for any size and margin: out of range they saturate as the host's fixed
// values do, symmetrically, instead of overflowing (which the sanitizers report).
TEST(StampMatrix, HugeSizesAndMarginsSaturate) {
    // This is the largest ASFixed. Saturation is symmetric, so negative values reach -kMax rather
    // than the type's minimum.
    constexpr ASFixed kMax = 0x7FFFFFFF;
    struct {
        double value;
        ASFixed fixed;
    } sizes[] = {{1e12, kMax},    {-1e12, -kMax},    {40000, kMax},
                 {-40000, -kMax}, {std::nan(""), 0}, {12, 12 << 16}};
    for (const auto& c : sizes)
        EXPECT_EQ(StampFixed(c.value), c.fixed) << c.value;
    for (int rotation : {0, 90, 180, 270}) {
        // Every input is out of range at every rotation. The scale saturates and both translations
        // reach the limit in magnitude, with a sign that depends on the rotation.
        StampGeometry g = A4(rotation, kBandHeader, kPositionRight);
        g.size = 1e9;
        g.textWidth = -1e9;
        g.horizontalMargin = -1e9;
        g.verticalMargin = 1e9;
        g.textHeight = 1e9;
        ASFixedMatrix m = ComputeStampMatrix(g);
        EXPECT_EQ(m.a, kMax) << rotation;
        EXPECT_EQ(std::abs(m.h), kMax) << rotation;
        EXPECT_EQ(std::abs(m.v), kMax) << rotation;
    }
}

} // namespace
