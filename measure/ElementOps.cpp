#include "measure/ElementOps.h"

namespace quelmar {

namespace {
int32_t Check(const void* a, const void* b, int32_t length) noexcept {
  if (a == nullptr || b == nullptr) return kNullPointer;
  if (length <= 0) return kBadLength;
  return kOpOk;
}
}  // namespace

int32_t ScaleInPlace(double factor, double* values, int32_t length) noexcept {
  if (int32_t status = Check(values, values, length)) return status;
  if (factor == 1.0) return kOpOk;
  if (factor == 0.0) {
    for (int32_t i = 0; i < length; ++i) values[i] = 0.0;
    return kOpOk;
  }
  for (int32_t i = 0; i < length; ++i) values[i] *= factor;
  return kOpOk;
}

int32_t SquareInPlace(double* values, int32_t length) noexcept {
  if (int32_t status = Check(values, values, length)) return status;
  for (int32_t i = 0; i < length; ++i) values[i] *= values[i];
  return kOpOk;
}

int32_t MaxOf(const double* values, int32_t length, double* result) noexcept {
  if (int32_t status = Check(values, result, length)) return status;
  double held = values[0];
  for (int32_t i = 1; i < length; ++i) {
    if (values[i] > held) held = values[i];
  }
  *result = held;
  return kOpOk;
}

int32_t SumOf(const double* values, int32_t length, double* result) noexcept {
  if (int32_t status = Check(values, result, length)) return status;
  double sum = 0.0;
  for (int32_t i = 0; i < length; ++i) sum += values[i];
  *result = sum;
  return kOpOk;
}

int32_t WidenFloat32(const float* in, double* out, int32_t length) noexcept {
  if (int32_t status = Check(in, out, length)) return status;
  for (int32_t i = 0; i < length; ++i) out[i] = static_cast<double>(in[i]);
  return kOpOk;
}

int32_t WidenInt32(const int32_t* in, double* out, int32_t length) noexcept {
  if (int32_t status = Check(in, out, length)) return status;
  for (int32_t i = 0; i < length; ++i) out[i] = static_cast<double>(in[i]);
  return kOpOk;
}

}  // namespace quelmar
