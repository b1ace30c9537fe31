/*
 * Implements 16.16 fixed-point conversion, multiplication, division and affine matrix work.
 * Results saturate at the ASFixed range instead of wrapping, because products and sums are formed
 * in 64 bits and then clamped by saturate. The matrix functions copy their inputs before writing,
 * so a result may alias an input.
 */
#include "support/fixed_math.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace qbhost {
namespace {

using qbapi::ASFixed;

ASFixed saturate(int64_t v) {
    constexpr int64_t lo = std::numeric_limits<ASFixed>::min();
    constexpr int64_t hi = std::numeric_limits<ASFixed>::max();
    return static_cast<ASFixed>(std::clamp(v, lo, hi));
}

} // namespace

ASFixed FloatToFixed(double value) {
    if (std::isnan(value))
        return 0;
    // NaN became 0 above, and infinities or magnitudes beyond the range saturate; 1.5 becomes
    // 98304.
    double scaled = std::round(value * 65536.0);
    if (scaled >= 2147483647.0)
        return std::numeric_limits<ASFixed>::max();
    if (scaled <= -2147483648.0)
        return std::numeric_limits<ASFixed>::min();
    return static_cast<ASFixed>(scaled);
}

double FixedToFloat(ASFixed value) {
    return value / 65536.0;
}

ASFixed FixedMul(ASFixed a, ASFixed b) {
    int64_t p = static_cast<int64_t>(a) * b;
    // Rounds half away from zero before dropping the low 16 bits: 0.5 times 0.5 is 32768 * 32768,
    // giving 16384, that is 0.25.
    return saturate((p + (p >= 0 ? 0x8000 : -0x8000)) / 65536);
}

ASFixed FixedDiv(ASFixed a, ASFixed b) {
    if (b == 0)
        return a >= 0 ? std::numeric_limits<ASFixed>::max() : std::numeric_limits<ASFixed>::min();
    // a is scaled by 65536 first so the quotient keeps its fraction, and division truncates toward
    // zero: 1.0 / 3.0 gives 21845.
    return saturate(static_cast<int64_t>(a) * 65536 / b);
}

void FixedMatrixConcat(qbapi::ASFixedMatrix* result, const qbapi::ASFixedMatrix* m1,
                       const qbapi::ASFixedMatrix* m2) {
    const qbapi::ASFixedMatrix a = *m1, b = *m2;
    // Each pair of products is summed in 64 bits, so a sum past the range saturates instead of
    // wrapping.
    result->a = saturate(int64_t{FixedMul(a.a, b.a)} + FixedMul(a.b, b.c));
    result->b = saturate(int64_t{FixedMul(a.a, b.b)} + FixedMul(a.b, b.d));
    result->c = saturate(int64_t{FixedMul(a.c, b.a)} + FixedMul(a.d, b.c));
    result->d = saturate(int64_t{FixedMul(a.c, b.b)} + FixedMul(a.d, b.d));
    // m1's translation is carried through m2's linear part before m2's own translation is added.
    result->h = saturate(int64_t{FixedMul(a.h, b.a)} + FixedMul(a.v, b.c) + b.h);
    result->v = saturate(int64_t{FixedMul(a.h, b.b)} + FixedMul(a.v, b.d) + b.v);
}

void FixedMatrixTransform(qbapi::ASFixedPoint* result, const qbapi::ASFixedMatrix* m,
                          const qbapi::ASFixedPoint* p) {
    const qbapi::ASFixedPoint in = *p;
    result->h = saturate(int64_t{FixedMul(m->a, in.h)} + FixedMul(m->c, in.v) + m->h);
    result->v = saturate(int64_t{FixedMul(m->b, in.h)} + FixedMul(m->d, in.v) + m->v);
}

void FixedMatrixTransformRect(qbapi::ASFixedRect* result, const qbapi::ASFixedMatrix* m,
                              const qbapi::ASFixedRect* r) {
    // All four corners are transformed because a rotation or flip can send any of them to an edge
    // of the box.
    const qbapi::ASFixedPoint corners[4] = {
        {r->left, r->top}, {r->right, r->top}, {r->left, r->bottom}, {r->right, r->bottom}};
    qbapi::ASFixedPoint t;
    FixedMatrixTransform(&t, m, &corners[0]);
    ASFixed left = t.h, right = t.h, top = t.v, bottom = t.v;
    for (int i = 1; i < 4; ++i) {
        FixedMatrixTransform(&t, m, &corners[i]);
        left = std::min(left, t.h);
        right = std::max(right, t.h);
        bottom = std::min(bottom, t.v);
        top = std::max(top, t.v);
    }
    *result = {left, top, right, bottom};
}

} // namespace qbhost
