#pragma once
// The five sample layouts a pin can carry, as the tests write them and as the meter is
// meant to read them: raw bytes in, the value as a double out, without rescaling but
// for 8-bit samples, which the meter measures around 128 on the 16-bit scale.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quelmar_test {

struct SampleFormat {
  const char* name;
  uint32_t flags;
  size_t width;         // bytes per sample
  int32_t sampleRange;  // the host's GetSampleRange answer that goes with it
  double low;           // the layout's smallest and largest value
  double high;
};

// 32-bit integers come with the 32-bit range, everything else with the 16-bit one,
// floating point within ±32768 as a 16-bit host scales it.
constexpr SampleFormat kSampleFormats[] = {
    {"F64", 0x02, 8, 1, -32768.0, 32768.0},
    {"F32", 0x20, 4, 1, -32768.0, 32768.0},
    {"I32", 0x04, 4, 2, -2147483648.0, 2147483647.0},
    {"I16", 0x08, 2, 1, -32768.0, 32767.0},
    {"U8", 0x10, 1, 1, 0.0, 255.0},
};

constexpr double kFullScale16 = 32768.0;
constexpr double kFullScale32 = 2147483392.0;
// The largest sample value of the 16-bit range; in the 32-bit one it is full scale.
constexpr double kRangeLargest16 = 32767.0;

inline double FullScaleOf(const SampleFormat& f) {
  return f.sampleRange == 2 ? kFullScale32 : kFullScale16;
}

// A value of the layout as the meter measures it.
inline double MeasuredValue(const SampleFormat& f, double v) {
  return f.width == 1 ? (v - 128.0) * 256.0 : v;
}

// The magnitude at which a sample of the layout clips: the largest value of the host's
// range, or of the layout itself as measured where that is smaller.
inline double ClipLevelOf(const SampleFormat& f) {
  const double range = f.sampleRange == 2 ? kFullScale32 : kRangeLargest16;
  if (f.flags == 0x02 || f.flags == 0x20) return range;
  const double own = f.width == 1 ? 127.0 * 256.0 : f.high;
  return own < range ? own : range;
}

// Writes v (already a value of the layout: integral for the integer ones) at `at`.
inline void EncodeSample(const SampleFormat& f, double v, unsigned char* at) {
  switch (f.width) {
    case 8:
      std::memcpy(at, &v, 8);
      return;
    case 4:
      if (f.flags == 0x20) {
        const float s = static_cast<float>(v);
        std::memcpy(at, &s, 4);
      } else {
        const int32_t s = static_cast<int32_t>(v);
        std::memcpy(at, &s, 4);
      }
      return;
    case 2: {
      const int16_t s = static_cast<int16_t>(v);
      std::memcpy(at, &s, 2);
      return;
    }
    default:
      *at = static_cast<unsigned char>(v);
      return;
  }
}

// The sample at `at` as the meter measures it.
inline double DecodeSample(const SampleFormat& f, const unsigned char* at) {
  switch (f.width) {
    case 8: {
      double v;
      std::memcpy(&v, at, 8);
      return v;
    }
    case 4:
      if (f.flags == 0x20) {
        float v;
        std::memcpy(&v, at, 4);
        return static_cast<double>(v);
      } else {
        int32_t v;
        std::memcpy(&v, at, 4);
        return static_cast<double>(v);
      }
    case 2: {
      int16_t v;
      std::memcpy(&v, at, 2);
      return static_cast<double>(v);
    }
    default:
      return MeasuredValue(f, static_cast<double>(*at));
  }
}

}  // namespace quelmar_test
