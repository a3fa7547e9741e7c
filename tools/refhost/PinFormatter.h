#pragma once
// Turns the host's audio (doubles on which 1.0 is full scale) into the samples of one
// of the five pin formats, in the host's sample range.
#include <cstddef>
#include <cstdint>
#include <string>

#include "refhost/HostAbi.h"

namespace refhost {

enum class PinFormat { kFloat64, kFloat32, kInt32, kInt16, kUInt8 };

class PinFormatter {
 public:
  // sampleRange is the host's GetSampleRange answer: abi::kRange32 or abi::kRange16.
  PinFormatter(PinFormat format, int32_t sampleRange) noexcept;

  PinFormat format() const noexcept { return format_; }
  uint32_t flags() const noexcept;  // the PinBuffer format flag
  size_t bytesPerSample() const noexcept;
  // The sample value of full scale in the floating-point formats.
  double fullScale() const noexcept { return fullScale_; }

  // Writes n samples in the pin format to out (n * bytesPerSample() bytes).
  void Write(const double* audio, size_t n, void* out) const noexcept;

  static bool Parse(const std::string& name, PinFormat* format);
  static const char* Name(PinFormat format);
  // Full scale of the floating-point formats in a sample range.
  static double FullScaleOf(int32_t sampleRange) noexcept;

 private:
  PinFormat format_;
  double fullScale_;
};

}  // namespace refhost
