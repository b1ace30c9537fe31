// 16.16 fixed-point arithmetic with saturation.
#pragma once

#include "pdfhost/api/types.h"

namespace qbhost {

qbapi::ASFixed FloatToFixed(double value);
double FixedToFloat(qbapi::ASFixed value);
qbapi::ASFixed FixedMul(qbapi::ASFixed a, qbapi::ASFixed b);
// Division by zero saturates toward the sign of a.
qbapi::ASFixed FixedDiv(qbapi::ASFixed a, qbapi::ASFixed b);
// result = m1 then m2 (a point is transformed by m1 first). result may alias either input.
void FixedMatrixConcat(qbapi::ASFixedMatrix* result, const qbapi::ASFixedMatrix* m1,
                       const qbapi::ASFixedMatrix* m2);
void FixedMatrixTransform(qbapi::ASFixedPoint* result, const qbapi::ASFixedMatrix* m,
                          const qbapi::ASFixedPoint* p);
// The bounding box of the transformed rectangle, normalised (top >= bottom).
void FixedMatrixTransformRect(qbapi::ASFixedRect* result, const qbapi::ASFixedMatrix* m,
                              const qbapi::ASFixedRect* r);

} // namespace qbhost
