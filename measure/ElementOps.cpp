/*
 * Plain scalar loops over the caller's arrays, each behind one shared check for null or empty
 * input; BlockProcessor's Convert fills its doubles with the widening ones.
 */
#include "measure/ElementOps.h"

namespace quelmar {

namespace {
// Operations on a single array pass its pointer twice.
bool NoElements(const void* a, const void* b, int32_t length) noexcept {
  return a == nullptr || b == nullptr || length <= 0;
}
}  // namespace

void ScaleInPlace(double factor, double* values, int32_t length) noexcept {
  if (NoElements(values, values, length) || factor == 1.0) return;
  // Multiplying would leave NaN for infinite or NaN elements and -0.0 for negative ones.
  if (factor == 0.0) {
    for (int32_t i = 0; i < length; ++i) values[i] = 0.0;
    return;
  }
  for (int32_t i = 0; i < length; ++i) values[i] *= factor;
}

void SquareInPlace(double* values, int32_t length) noexcept {
  if (NoElements(values, values, length)) return;
  for (int32_t i = 0; i < length; ++i) values[i] *= values[i];
}

double MaxOf(const double* values, int32_t length) noexcept {
  if (NoElements(values, values, length)) return 0.0;
  // Starting from an element, not 0, keeps {-3, -1} at -1.
  double held = values[0];
  for (int32_t i = 1; i < length; ++i) {
    if (values[i] > held) held = values[i];
  }
  return held;
}

double SumOf(const double* values, int32_t length) noexcept {
  if (NoElements(values, values, length)) return 0.0;
  double sum = 0.0;
  // Order affects rounding: 1e16 + 1 + 1 stays 1e16 in doubles, 1 + 1 + 1e16 does not.
  for (int32_t i = 0; i < length; ++i) sum += values[i];
  return sum;
}

void WidenFloat32(const float* in, double* out, int32_t length) noexcept {
  if (NoElements(in, out, length)) return;
  for (int32_t i = 0; i < length; ++i) out[i] = static_cast<double>(in[i]);
}

void WidenInt32(const int32_t* in, double* out, int32_t length) noexcept {
  if (NoElements(in, out, length)) return;
  // Exact, as a double holds 53 significant bits.
  for (int32_t i = 0; i < length; ++i) out[i] = static_cast<double>(in[i]);
}

}  // namespace quelmar
