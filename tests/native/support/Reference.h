#pragma once
// What the tests compare against: levels computed straight from the whole signal,
// window by window, without the detector's block bookkeeping; signals; and byte areas
// with guard zones that show a write past either end.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/SampleFormat.h"

namespace quelmar_test {

// Every power gets this before the logarithm, so that silence reads -150 dB.
constexpr double kFloorPower = 1e-15;

struct WindowLevel {
  double peakDb;
  double rmsDb;
};

// Unsmoothed levels of each complete window of a signal: the largest and the mean
// squared sample relative to full scale, in dB. A sample that is NaN or infinite counts
// as a full-scale one. Worked out in long double, whose range holds the squares of any
// double, so that samples near the largest double read their true level.
inline std::vector<WindowLevel> WindowLevels(const std::vector<double>& signal, size_t window,
                                             double fullScale) {
  std::vector<WindowLevel> levels;
  for (size_t start = 0; start + window <= signal.size(); start += window) {
    long double peak = 0.0L;
    long double sum = 0.0L;
    for (size_t i = start; i < start + window; ++i) {
      const long double x =
          std::isfinite(signal[i]) ? static_cast<long double>(signal[i]) / fullScale : 1.0L;
      peak = std::max(peak, x * x);
      sum += x * x;
    }
    levels.push_back({static_cast<double>(10.0L * std::log10(peak + kFloorPower)),
                      static_cast<double>(10.0L * std::log10(sum / window + kFloorPower))});
  }
  return levels;
}

// The largest sample value of the host's range, where a floating-point sample clips.
inline double RangeLargest(double fullScale) {
  return fullScale == kFullScale16 ? kRangeLargest16 : fullScale;
}

// One smoothing step: the rise coefficient when the new level is at or above the
// smoothed one, else the fall coefficient.
inline double SmoothStep(double smoothed, double level, double rise, double fall) {
  const double c = level >= smoothed ? rise : fall;
  return c * smoothed + (1.0 - c) * level;
}

// Level of a sample of the given size relative to full scale, as 20·log10.
inline double AmplitudeDb(double amplitude, double fullScale) {
  return 20.0 * std::log10(amplitude / fullScale);
}

// amplitude·sin(2π·i/period) for count samples.
inline std::vector<double> Sine(size_t count, double amplitude, double period) {
  std::vector<double> s(count);
  const double w = 2.0 * 3.14159265358979323846 / period;
  for (size_t i = 0; i < count; ++i) s[i] = amplitude * std::sin(w * static_cast<double>(i));
  return s;
}

// +a, -a, +a, ... : every sample of size a, so peak and RMS of a window are equal.
inline std::vector<double> Square(size_t count, double amplitude) {
  std::vector<double> s(count);
  for (size_t i = 0; i < count; ++i) s[i] = (i % 2 == 0) ? amplitude : -amplitude;
  return s;
}

inline std::vector<double> Concat(std::vector<double> a, const std::vector<double>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A byte area between two guard zones. The area starts filled with a known byte, so a
// test can tell which bytes were written; the guards must never change.
class GuardedBytes {
 public:
  static constexpr size_t kGuard = 64;  // keeps the area 16-byte aligned
  static constexpr unsigned char kGuardByte = 0xA5;

  explicit GuardedBytes(size_t size, unsigned char fill = 0x5A) : size_(size), fill_(fill) {
    bytes_.reserve(size + 2 * kGuard);
    bytes_.insert(bytes_.end(), kGuard, kGuardByte);
    bytes_.insert(bytes_.end(), size, fill);
    bytes_.insert(bytes_.end(), kGuard, kGuardByte);
  }

  unsigned char* data() { return bytes_.data() + kGuard; }
  const unsigned char* data() const { return bytes_.data() + kGuard; }
  size_t size() const { return size_; }
  template <typename T>
  T* as() {
    return reinterpret_cast<T*>(data());
  }

  bool GuardsIntact() const {
    const auto isGuard = [](unsigned char b) { return b == kGuardByte; };
    return std::all_of(bytes_.begin(), bytes_.begin() + kGuard, isGuard) &&
           std::all_of(bytes_.begin() + kGuard + size_, bytes_.end(), isGuard);
  }
  // Bytes [from, to) of the area still hold the initial fill.
  bool Untouched(size_t from, size_t to) const {
    return std::all_of(data() + from, data() + to, [this](unsigned char b) { return b == fill_; });
  }
  bool AllZero(size_t from, size_t to) const {
    return std::all_of(data() + from, data() + to, [](unsigned char b) { return b == 0; });
  }
  void Set(const void* source, size_t bytes) { std::memcpy(data(), source, bytes); }

 private:
  size_t size_;
  unsigned char fill_;
  std::vector<unsigned char> bytes_;
};

}  // namespace quelmar_test
