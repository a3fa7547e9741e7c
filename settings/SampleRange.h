#pragma once
// The host's two sample ranges as the meter reads them. Full scale in the 32-bit range
// is 2^31 - 256, the largest single-precision value below 2^31; a 16-bit sample never
// reaches 32768, while full scale is itself the largest sample of the 32-bit range.
#include <cstdint>

namespace quelmar {

struct SampleRange {
  double fullScale;      // the sample value of 0 dBFS
  double largest;        // the largest sample value, at which a sample clips
  int32_t stepExponent;  // one quantisation step is 2^stepExponent of full scale
};

inline constexpr SampleRange kRange16Bit{32768.0, 32767.0, -15};
inline constexpr SampleRange kRange32Bit{2147483392.0, 2147483392.0, -31};

}  // namespace quelmar
