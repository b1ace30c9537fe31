// FitToBox and the page matrix in both forms.
#include "imaging/page_geometry.h"

#include <gtest/gtest.h>

namespace {

using namespace qbapi;
using qbsupport::FitToBox;

struct FitCase {
    int32_t boxWidth, boxHeight, width, height;
    int32_t scale, fittedWidth, fittedHeight;
};

TEST(FitToBox, Cases) {
    const FitCase cases[] = {
        {100, 100, 612, 792, 12, 73, 95}, // min(16, 12)
        {100, 100, 792, 612, 12, 95, 73}, // a page turned by 90 degrees
        {306, 396, 612, 792, 50, 306, 396},
        {0, 100, 612, 792, 100, 612, 792}, // no box: one pixel per point
        {100, -5, 612, 792, 100, 612, 792},
        {100, 100, 0, 792, 100, 0, 792}, // a zero-size page
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FitCase& c = cases[i];
        int32_t w = c.width, h = c.height, s = -1;
        FitToBox(c.boxWidth, c.boxHeight, &w, &h, &s);
        EXPECT_EQ(s, c.scale) << i;
        EXPECT_EQ(w, c.fittedWidth) << i;
        EXPECT_EQ(h, c.fittedHeight) << i;
    }
}

// Boxes far beyond the page neither overflow nor go negative.
TEST(FitToBox, HugeBoxesStayPositive) {
    int32_t w = 1, h = 1, s = 0;
    FitToBox(2000000000, 2000000000, &w, &h, &s);
    EXPECT_EQ(s, INT32_MAX);
    EXPECT_EQ(w, INT32_MAX / 100);
}

struct MatrixCase {
    int32_t rotate;
    ASFixedMatrix expected;
};

void ExpectMatrix(const ASFixedMatrix& m, const MatrixCase& c) {
    EXPECT_EQ(m.a, c.expected.a) << c.rotate;
    EXPECT_EQ(m.b, c.expected.b) << c.rotate;
    EXPECT_EQ(m.c, c.expected.c) << c.rotate;
    EXPECT_EQ(m.d, c.expected.d) << c.rotate;
    EXPECT_EQ(m.h, c.expected.h) << c.rotate;
    EXPECT_EQ(m.v, c.expected.v) << c.rotate;
}

TEST(PageMatrix, PercentFormForEveryRotation) {
    // Crop box 612 x 792 at the origin, scale 100: s = 65500, sR = 40108000, sT = 51904500.
    const ASFixedRect box{0, 792 << 16, 612 << 16, 0};
    const MatrixCase cases[] = {
        {0, {65500, 0, 0, -65500, 0, 51904500}},
        {90, {0, 65500, 65500, 0, 0, 0}},
        {180, {-65500, 0, 0, 65500, 40108000, 0}},
        {270, {0, -65500, -65500, 0, 51904500, 40108000}},
    };
    for (const MatrixCase& c : cases) {
        ExpectMatrix(qbsupport::PageMatrixPercent(box, c.rotate, 100), c);
    }
}

TEST(PageMatrix, ZoomFormForEveryRotation) {
    // Crop box (20, 730) - (520, 30) at zoom 0.5: s = 32768, sL = 10, sB = 15, sR = 260,
    // sT = 365 points.
    const ASFixedRect box{20 << 16, 730 << 16, 520 << 16, 30 << 16};
    const int32_t L = 10 << 16, B = 15 << 16, R = 260 << 16, T = 365 << 16, s = 32768;
    const MatrixCase cases[] = {
        {0, {s, 0, 0, -s, -L, T}},
        {90, {0, s, s, 0, -B, -L}},
        {180, {-s, 0, 0, s, R, -B}},
        {270, {0, -s, -s, 0, T, R}},
    };
    for (const MatrixCase& c : cases) {
        ExpectMatrix(qbsupport::PageMatrixZoom(box, c.rotate, 0.5), c);
    }
}

// Outside numbers (a scale of millions of percent) wrap instead of overflowing.
TEST(PageMatrix, HugeScalesDoNotOverflow) {
    const ASFixedRect box{0, 792 << 16, 612 << 16, 0};
    ASFixedMatrix m = qbsupport::PageMatrixPercent(box, 0, 2000000000);
    EXPECT_EQ(m.a, 34974720); // 655 x 2e9 modulo 2^32
    ASFixedMatrix z = qbsupport::PageMatrixZoom(box, 90, 1e12);
    EXPECT_EQ(z.b, INT32_MAX);
}

} // namespace
