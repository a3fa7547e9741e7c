#pragma once
// Element-wise operations on sample arrays, shared by the level detector and the
// block conversion. Each returns 0, or kNullPointer / kBadLength and writes nothing.
#include <cstdint>

namespace quelmar {

constexpr int32_t kOpOk = 0;
constexpr int32_t kNullPointer = -8;
constexpr int32_t kBadLength = -6;

// Multiplies every element by factor; exactly 1 leaves the array alone, exactly 0 writes 0.0.
int32_t ScaleInPlace(double factor, double* values, int32_t length) noexcept;
int32_t SquareInPlace(double* values, int32_t length) noexcept;
// Largest element in index order; an element that does not compare (NaN) is passed over.
int32_t MaxOf(const double* values, int32_t length, double* result) noexcept;
int32_t SumOf(const double* values, int32_t length, double* result) noexcept;
int32_t WidenFloat32(const float* in, double* out, int32_t length) noexcept;
int32_t WidenInt32(const int32_t* in, double* out, int32_t length) noexcept;

}  // namespace quelmar
