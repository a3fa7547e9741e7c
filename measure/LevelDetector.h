#pragma once
// One channel's level detector: collects samples into consecutive windows and, per
// completed window, smooths the peak and mean power (in dB relative to full scale).
//
// Threads: Init, Resize and ReleaseWindow run on the panel's thread while the host
// is not processing; Run and Take run on the processing thread. The four coefficients may be
// written from the panel's thread at any time; Run reads each of them whole, once
// per completed window.
#include <atomic>
#include <cstdint>

#include "measure/PowerOfTwo.h"

namespace quelmar {

class LevelDetector {
 public:
  LevelDetector() = default;
  ~LevelDetector();
  LevelDetector(const LevelDetector&) = delete;
  LevelDetector& operator=(const LevelDetector&) = delete;

  // What the detector keeps of the window being collected. Take, the audio path's way
  // in, needs running sums only, whatever the window's length; Run, the element-wise
  // reference, also needs a copy of the window's samples.
  enum class Keeps { kSums, kSamples };

  // Prepares a window of sampleRate * windowSeconds samples (at least one) and restarts
  // the smoothing from the level of one quantisation step. Returns false, leaving the
  // detector without a window, when the copy of the samples cannot be allocated.
  bool Init(int32_t sampleRate, double windowSeconds, double inputScale, double peakRise,
            double peakFall, double rmsRise, double rmsFall,
            Keeps keeps = Keeps::kSamples) noexcept;

  // Takes count samples and returns the smoothed levels. Without a copy of the window
  // it only reports the levels as they stand. Collects the samples and measures each
  // completed window with the element-wise passes: the reference that Take is held to.
  // A sample that is NaN or infinite is measured as a full-scale one.
  void Run(const double* samples, int32_t count, double& peakOut, double& rmsOut) noexcept;

  // The fast path's way in (BlockProcessor): instead of the samples, the results of
  // measuring the next count of them, count at most remaining(): the largest and the
  // sum of the squared scaled samples, divided by 4^shift (see FusedBlock::Sums). A
  // window is fed either by Run or by Take, never by both.
  //
  // A window that Take completes is smoothed by FinishWindow, which the caller runs
  // before it reads the levels (or by the Take that starts the next window): the
  // logarithms and the smoothing are a long chain of dependent steps, and the two
  // channels' chains, run one after the other, overlap in the processor.
  void Take(double maxSquare, double sumSquares, int32_t shift, int32_t count) noexcept;
  void FinishWindow() noexcept {
    if (!completed_) return;
    completed_ = false;
    ApplyWindow(windowPeak_, windowSum_, windowShift_);
  }
  // One window's smoothing step from that window's own levels in dB, as a detector
  // whose four coefficients are 0 reports them: lets a long recording be measured in
  // stretches side by side and its windows smoothed in order afterwards.
  void SmoothWindow(double peakLevel, double rmsLevel) noexcept {
    peakDb_ = Smooth(peakLevel, peakDb_, peakRise_.load(std::memory_order_relaxed),
                     peakFall_.load(std::memory_order_relaxed));
    rmsDb_ = Smooth(rmsLevel, rmsDb_, rmsRise_.load(std::memory_order_relaxed),
                    rmsFall_.load(std::memory_order_relaxed));
  }
  // Samples still missing from the window being collected; 0 without a window.
  int32_t remaining() const noexcept { return collecting_ ? length_ - fill_ : 0; }
  double inputScale() const noexcept { return inputScale_; }
  double peakDb() const noexcept { return peakDb_; }
  double rmsDb() const noexcept { return rmsDb_; }

  // Adapts the window length; a length that rounds to the same sample count keeps the
  // partly collected window. Returns false when the new copy cannot be allocated.
  bool Resize(double windowSeconds) noexcept;
  // Ends the window (and frees its copy): until the next Init the detector only
  // reports its levels.
  void ReleaseWindow() noexcept;

  void SetPeakRise(double value) noexcept { peakRise_.store(value, std::memory_order_relaxed); }
  void SetPeakFall(double value) noexcept { peakFall_.store(value, std::memory_order_relaxed); }
  void SetRmsRise(double value) noexcept { rmsRise_.store(value, std::memory_order_relaxed); }
  void SetRmsFall(double value) noexcept { rmsFall_.store(value, std::memory_order_relaxed); }

  int32_t length() const noexcept { return length_; }
  int32_t fill() const noexcept { return fill_; }
  int32_t sampleRate() const noexcept { return sampleRate_; }
  bool hasWindow() const noexcept { return collecting_; }

  // Samples per window for a rate and a length in seconds: rounded, at least 1, and
  // limited so that a window always fits a signed 32-bit count.
  static int32_t WindowSamples(int32_t sampleRate, double windowSeconds) noexcept;

 private:
  static double Smooth(double level, double smoothed, double rise, double fall) noexcept {
    // A level that does not compare with the smoothed one takes the fall coefficient.
    const double c = level >= smoothed ? rise : fall;
    return (1.0 - c) * level + c * smoothed;
  }
  // Starts a window of samples, with a copy of them when the detector keeps one.
  bool StartWindow(int32_t samples) noexcept;
  void CompleteWindow() noexcept;
  // One smoothing step of both levels from a window's largest and summed power, both
  // divided by 4^shift.
  void ApplyWindow(double peakPower, double sumPower, int32_t shift) noexcept;

  double* buffer_ = nullptr;  // the window's samples, for Run only
  Keeps keeps_ = Keeps::kSamples;
  bool collecting_ = false;
  bool completed_ = false;  // Take completed the window, FinishWindow has not yet run
  int32_t consumed_ = 0;
  int32_t fill_ = 0;
  std::atomic<double> peakRise_{0.0};
  std::atomic<double> peakFall_{0.0};
  std::atomic<double> rmsRise_{0.0};
  std::atomic<double> rmsFall_{0.0};
  double peakDb_ = -300.0;
  double rmsDb_ = -300.0;
  double inputScale_ = 0.0;
  // What Take has gathered of the window being collected.
  double windowPeak_ = 0.0;
  double windowSum_ = 0.0;
  int32_t windowShift_ = 0;
  int32_t sampleRate_ = 1;
  int32_t length_ = 0;
  double lengthInverse_ = 0.0;  // 1 / length_ where that is exact (a power of two), else 0
};

// In the header: the audio path calls it once per stretch, and a call costs about as
// much as what it does.
inline void LevelDetector::Take(double maxSquare, double sumSquares, int32_t shift,
                                int32_t count) noexcept {
  if (!collecting_ || count <= 0) return;
  if (inputScale_ == 0.0) {
    // ScaleInPlace by exactly 0 writes zeros, whatever the samples were.
    maxSquare = 0.0;
    sumSquares = 0.0;
    shift = 0;
  }
  if (fill_ == 0) {
    FinishWindow();
    windowPeak_ = 0.0;
    windowSum_ = 0.0;
    windowShift_ = 0;
  }
  // Both sides in the units of the larger shift.
  if (shift > windowShift_) {
    windowPeak_ = PowerOfTwo::Times(windowPeak_, -2 * (shift - windowShift_));
    windowSum_ = PowerOfTwo::Times(windowSum_, -2 * (shift - windowShift_));
    windowShift_ = shift;
  } else if (shift < windowShift_) {
    maxSquare = PowerOfTwo::Times(maxSquare, -2 * (windowShift_ - shift));
    sumSquares = PowerOfTwo::Times(sumSquares, -2 * (windowShift_ - shift));
  }
  if (maxSquare > windowPeak_) windowPeak_ = maxSquare;
  windowSum_ += sumSquares;
  fill_ += count;
  if (fill_ >= length_) {
    fill_ = 0;
    completed_ = true;
  }
}

}  // namespace quelmar
