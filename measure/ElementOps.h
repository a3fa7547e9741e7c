#pragma once
// Element-wise operations on sample arrays, shared by the level detector and the
// block conversion. A null array or a length below 1 is no elements: nothing is
// written, and MaxOf and SumOf give 0. The callers pass arrays they own and lengths
// they have checked, so there is no failure to report.
#include <cstdint>

namespace quelmar {

// Multiplies every element by factor; exactly 1 leaves the array alone, exactly 0 writes 0.0.
void ScaleInPlace(double factor, double* values, int32_t length) noexcept;
void SquareInPlace(double* values, int32_t length) noexcept;
// Largest element in index order; an element that does not compare (NaN) is passed over.
double MaxOf(const double* values, int32_t length) noexcept;
// Sum in index order.
double SumOf(const double* values, int32_t length) noexcept;
void WidenFloat32(const float* in, double* out, int32_t length) noexcept;
void WidenInt32(const int32_t* in, double* out, int32_t length) noexcept;

}  // namespace quelmar
