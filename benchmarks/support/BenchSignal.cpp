/*
 * Synthesises repeatable audio as raw sample bytes, and a falling series of powers for timing the
 * logarithm. Make computes each sample as a fraction of full scale, independent of format, and
 * Encode then scales it and writes it at its byte offset. Nothing is kept between calls, so equal
 * arguments give equal bytes.
 */
#include "benchmarks/support/BenchSignal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace quelmar_bench {

namespace {

constexpr double kPi = 3.14159265358979323846;

// One sample given as a fraction of full scale (for subnormal, a factor of the
// format's smallest subnormal number), written in the format's layout.
void Encode(uint32_t format, BenchSignal::Kind kind, double x, unsigned char* at) {
  // Only the floating-point cases look at this; an integer format asked for the subnormal kind
  // gets ordinary noise of up to half scale.
  const bool tiny = kind == BenchSignal::Kind::kSubnormal;
  switch (format) {
    case BenchSignal::kFloat64: {
      const double v = tiny ? x * std::numeric_limits<double>::denorm_min() * 1e6 : x * 32768.0;
      std::memcpy(at, &v, 8);
      break;
    }
    case BenchSignal::kFloat32: {
      // The product is formed in double, where it is still a normal number, and the cast makes it
      // subnormal: x = 0.25 gives 25000 times the smallest float.
      const float v = tiny ? static_cast<float>(x * std::numeric_limits<float>::denorm_min() * 1e5)
                           : static_cast<float>(x * 32768.0);
      std::memcpy(at, &v, 4);
      break;
    }
    case BenchSignal::kInt32: {
      // Clamping comes before rounding because full scale is one step too far: x = 1.0 scales to
      // 2147483648, which int32_t cannot hold, and becomes 2147483647.
      const int32_t v = static_cast<int32_t>(
          std::lround(std::clamp(x * 2147483648.0, -2147483648.0, 2147483647.0)));
      std::memcpy(at, &v, 4);
      break;
    }
    case BenchSignal::kInt16: {
      const int16_t v =
          static_cast<int16_t>(std::lround(std::clamp(x * 32768.0, -32768.0, 32767.0)));
      std::memcpy(at, &v, 2);
      break;
    }
    default:
      // Unsigned samples are centred on 128: x = 0 gives 128, -1 gives 0, and 1 would give 256 but
      // is held at 255.
      at[0] = static_cast<unsigned char>(std::lround(std::clamp(128.0 + x * 128.0, 0.0, 255.0)));
      break;
  }
}

}  // namespace

const char* BenchSignal::NameOf(Kind kind) {
  switch (kind) {
    case Kind::kClean:
      return "clean";
    case Kind::kClipped:
      return "clipped";
    case Kind::kSubnormal:
      return "subnormal";
  }
  return "";
}

std::vector<unsigned char> BenchSignal::Make(uint32_t format, Kind kind, size_t count,
                                             uint32_t seed) {
  const size_t width = WidthOf(format);
  std::vector<unsigned char> bytes(width * count);
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    // Unsigned wraparound is the generator's modulus. Its low bits repeat soonest, so the next
    // line drops eight and maps the other 24 to -0.01 up to just under 0.01.
    state = state * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.02;
    const double sine = std::sin(2.0 * kPi * 997.0 * static_cast<double>(i) / kRate);
    double x = 0.0;
    switch (kind) {
      case Kind::kClean:
        x = 0.5 * sine + noise;
        break;
      case Kind::kClipped:
        x = std::clamp(1.5 * sine + noise, -1.0, 1.0);
        break;
      case Kind::kSubnormal:
        x = noise * 50.0;
        break;
    }
    Encode(format, kind, x, bytes.data() + width * i);
  }
  return bytes;
}

std::vector<double> BenchSignal::Powers(size_t count) {
  std::vector<double> powers(count);
  for (size_t i = 0; i < count; ++i) {
    const double level =
        std::pow(10.0, -15.0 * static_cast<double>(i) / static_cast<double>(count));
    // The factor cycles from 1 down to about 0.68 to vary the mantissas; the added 1e-15 keeps
    // every value above zero.
    powers[i] = level * (1.0 - 0.37 * static_cast<double>(i % 7) / 7.0) + 1e-15;
  }
  return powers;
}

}  // namespace quelmar_bench
