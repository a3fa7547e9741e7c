#include "measure/LevelDetector.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "measure/ElementOps.h"
#include "measure/Log10.h"
#include "measure/PowerOfTwo.h"

namespace quelmar {

namespace {

// Added to every power before the logarithm: silence reads -150 dB, never -inf.
constexpr double kPowerFloor = 1e-15;

// Longest window: 2^26 samples is far beyond any window the settings allow at a real
// sample rate, and keeps the byte count of Run's copy inside a 32-bit size_t.
constexpr int32_t kMaxWindowSamples = 1 << 26;

}  // namespace

LevelDetector::~LevelDetector() { ReleaseWindow(); }

int32_t LevelDetector::WindowSamples(int32_t sampleRate, double windowSeconds) noexcept {
  const double n = std::floor(static_cast<double>(sampleRate) * windowSeconds + 0.5);
  // A window of 0 samples would never complete; NaN and negative products land here too.
  if (!(n >= 1.0)) return 1;
  if (n >= kMaxWindowSamples) return kMaxWindowSamples;
  return static_cast<int32_t>(n);
}

bool LevelDetector::StartWindow(int32_t samples) noexcept {
  ReleaseWindow();
  if (keeps_ == Keeps::kSamples) {
    buffer_ = new (std::nothrow) double[static_cast<size_t>(samples)];
    if (buffer_ == nullptr) {
      length_ = 0;
      return false;
    }
    std::memset(buffer_, 0, sizeof(double) * static_cast<size_t>(samples));
  }
  length_ = samples;
  lengthInverse_ = (samples & (samples - 1)) == 0 ? 1.0 / samples : 0.0;
  collecting_ = true;
  return true;
}

bool LevelDetector::Init(int32_t sampleRate, double windowSeconds, double inputScale,
                         double peakRise, double peakFall, double rmsRise, double rmsFall,
                         Keeps keeps) noexcept {
  keeps_ = keeps;
  SetPeakRise(peakRise);
  SetPeakFall(peakFall);
  SetRmsRise(rmsRise);
  SetRmsFall(rmsFall);
  sampleRate_ = sampleRate;
  inputScale_ = inputScale;
  consumed_ = 0;
  fill_ = 0;
  // Start from one quantisation step, the quietest level the sample range can hold.
  const double start = inputScale > 0.0 ? 20.0 * std::log10(inputScale) : -300.0;
  peakDb_ = start;
  rmsDb_ = start;
  return StartWindow(WindowSamples(sampleRate, windowSeconds));
}

bool LevelDetector::Resize(double windowSeconds) noexcept {
  const int32_t n = WindowSamples(sampleRate_, windowSeconds);
  if (n == length_ && collecting_) return true;
  consumed_ = 0;
  fill_ = 0;
  return StartWindow(n);
}

void LevelDetector::ReleaseWindow() noexcept {
  delete[] buffer_;
  buffer_ = nullptr;
  collecting_ = false;
  completed_ = false;
}

void LevelDetector::CompleteWindow() noexcept {
  fill_ = 0;
  ScaleInPlace(inputScale_, buffer_, length_);
  // A sample that is not a number or infinite is measured as full scale: the meter
  // shows an overload rather than the last good level.
  double largest = 0.0;
  for (int32_t i = 0; i < length_; ++i) {
    const double a = std::fabs(buffer_[i]);
    if (!std::isfinite(a)) {
      buffer_[i] = 1.0;
    } else if (a > largest) {
      largest = a;
    }
  }
  // Squares of samples near the largest double would overflow: such a window is
  // measured divided by a power of two, added back in decibels.
  const int32_t shift = PowerOfTwo::ShiftFor(largest);
  if (shift > 0) {
    for (int32_t i = 0; i < length_; ++i) buffer_[i] = PowerOfTwo::Times(buffer_[i], -shift);
  }
  SquareInPlace(buffer_, length_);
  ApplyWindow(MaxOf(buffer_, length_), SumOf(buffer_, length_), shift);
}

void LevelDetector::ApplyWindow(double peakPower, double sumPower, int32_t shift) noexcept {
  // The floor in the window's units: it vanishes beside the powers of a shifted window.
  const double floor = shift == 0 ? kPowerFloor : PowerOfTwo::Times(kPowerFloor, -2 * shift);
  const double added = PowerOfTwo::Decibels(shift);
  // Over a window of 2^k samples the mean is the sum times 2^-k, exactly what the
  // division gives, and some ten cycles sooner on the way to the levels.
  const double mean = lengthInverse_ != 0.0 ? sumPower * lengthInverse_ : sumPower / length_;
  const __m128d logs = Log10::OfPair(_mm_add_pd(_mm_set_pd(mean, peakPower), _mm_set1_pd(floor)));
  const __m128d levels = _mm_add_pd(_mm_mul_pd(logs, _mm_set1_pd(10.0)), _mm_set1_pd(added));
  SmoothWindow(_mm_cvtsd_f64(levels), _mm_cvtsd_f64(_mm_unpackhi_pd(levels, levels)));
}

void LevelDetector::Run(const double* samples, int32_t count, double& peakOut,
                        double& rmsOut) noexcept {
  if (buffer_ != nullptr && samples != nullptr) {
    while (consumed_ < count) {
      const int32_t c = std::min(count - consumed_, length_ - fill_);
      std::memcpy(buffer_ + fill_, samples + consumed_, sizeof(double) * static_cast<size_t>(c));
      consumed_ += c;
      fill_ += c;
      if (fill_ == length_) CompleteWindow();
    }
    consumed_ = 0;
  }
  peakOut = peakDb_;
  rmsOut = rmsDb_;
}

}  // namespace quelmar
