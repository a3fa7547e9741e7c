/*
 * Checks how LevelDetector turns blocks of samples into peak and RMS levels in dB, one window at a
 * time. Tests send generated signals through Feed and compare the result with levels from
 * WindowLevels, AmplitudeDb and SmoothStep. The detector keeps its partial window and its smoothed
 * levels between calls, so the order and the lengths of the Feed calls matter. Coefficients of 0
 * make a completed window replace the level outright, which lets a test see that window's own
 * value.
 */
#include "measure/LevelDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/Reference.h"
#include "support/SampleFormat.h"

namespace {

using quelmar::LevelDetector;
using quelmar_test::AmplitudeDb;
using quelmar_test::Concat;
using quelmar_test::kFullScale16;
using quelmar_test::kFullScale32;
using quelmar_test::Sine;
using quelmar_test::SmoothStep;
using quelmar_test::Square;
using quelmar_test::WindowLevels;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTol = 1e-9;  // dB; the detector scales before squaring, the reference after

struct Levels {
  double peak;
  double rms;
};

// Returns the levels as they stand after the block, which need not have completed a window.
// Successive calls on one detector continue the same window.
Levels Feed(LevelDetector& d, const std::vector<double>& samples) {
  Levels out{0.0, 0.0};
  d.Run(samples.data(), static_cast<int32_t>(samples.size()), out.peak, out.rms);
  return out;
}

// The caller keeps from + count within the signal; nothing is checked here.
std::vector<double> Slice(const std::vector<double>& s, size_t from, size_t count) {
  return std::vector<double>(s.begin() + static_cast<std::ptrdiff_t>(from),
                             s.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// A detector at 1000 Hz, so that a window of n samples is n / 1000 seconds.
class DetectorAt1kHz : public ::testing::Test {
 protected:
  void Init(int32_t window, double rise = 0.0, double fall = 0.0) {
    // The coefficients go in as peak rise, peak fall, RMS rise, RMS fall, so both levels are
    // smoothed alike here. The length check confirms that window / 1000.0 seconds rounds back to
    // the same sample count.
    ASSERT_TRUE(detector.Init(1000, window / 1000.0, 1.0 / kFullScale16, rise, fall, rise, fall));
    ASSERT_EQ(detector.length(), window);
  }
  LevelDetector detector;
};

TEST(LevelDetector, WindowLengthRoundsToSamples) {
  struct Case {
    int32_t rate;
    double seconds;
    int32_t samples;
  };
  const Case cases[] = {
      {44100, 1024.0 / 44100.0, 1024},
      {48000, 0.3, 14400},
      {44100, 0.002, 88},  // 88.2
      {1000, 0.0006, 1},   // 0.6 rounds up
      {44100, 0.0232200, 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.seconds) + " s");
    LevelDetector d;
    ASSERT_TRUE(d.Init(c.rate, c.seconds, 1.0 / kFullScale16, 0, 0, 0, 0));
    EXPECT_EQ(d.length(), c.samples);
    EXPECT_EQ(d.sampleRate(), c.rate);
  }
}

TEST(LevelDetector, WindowThatRoundsToNothingGetsOneSample) {
  // With 0 samples a window would never complete and Run would never return.
  const struct {
    int32_t rate;
    // 1e-5 s at 44100 Hz is 0.441 samples and rounds to 0. The other cases have a rate or a
    // duration that is zero, negative or not a number.
    double seconds;
  } cases[] = {{44100, 1e-5}, {0, 0.023},    {-44100, 0.023},
               {44100, 0.0},  {44100, -1.0}, {44100, kNaN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.seconds) + " s");
    LevelDetector d;
    ASSERT_TRUE(d.Init(c.rate, c.seconds, 1.0 / kFullScale16, 0, 0, 0, 0));
    ASSERT_EQ(d.length(), 1);
    // Every sample is a window of its own: the levels follow the last one.
    const Levels l = Feed(d, {16384.0, 32768.0, 8192.0});
    EXPECT_NEAR(l.peak, AmplitudeDb(8192.0, kFullScale16), kTol);
    EXPECT_NEAR(l.rms, AmplitudeDb(8192.0, kFullScale16), kTol);
  }
}

TEST(LevelDetector, LevelsBeforeTheFirstWindowAreOneQuantisationStep) {
  const struct {
    double inputScale;
    double expected;
  } cases[] = {
      {1.0 / kFullScale16, -90.3089987},
      {1.0 / kFullScale32, -186.6385963},
      {0.0, -300.0},  // no scale: nothing to measure against
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    LevelDetector d;
    // The starting level is the input scale in dB, 20 * log10(1 / 32768) = -90.309 for 16 bits.
    // The 1023 loud samples below complete no window, so it must come back unchanged.
    ASSERT_TRUE(d.Init(44100, 1024.0 / 44100.0, c.inputScale, 0, 0.5, 0.5, 0.5));
    const Levels l = Feed(d, std::vector<double>(1023, 30000.0));  // one short of a window
    EXPECT_NEAR(l.peak, c.expected, 5e-8);
    EXPECT_NEAR(l.rms, c.expected, 5e-8);
    // The logarithm of a scale of 0 is minus infinity, so that case has only its fixed -300 to
    // compare with.
    if (c.inputScale > 0.0) {
      EXPECT_NEAR(l.peak, 20.0 * std::log10(c.inputScale), 1e-12);
    }
  }
}

TEST(LevelDetector, NegativeFullScaleReadsZeroDb) {
  for (double fullScale : {kFullScale16, kFullScale32}) {
    SCOPED_TRACE(fullScale);
    LevelDetector d;
    // The level climbs from its low start, so the rise coefficients of 0 apply and one window is
    // enough; the 0.9 for falling plays no part.
    ASSERT_TRUE(d.Init(44100, 1024.0 / 44100.0, 1.0 / fullScale, 0.0, 0.9, 0.0, 0.9));
    const Levels l = Feed(d, std::vector<double>(1024, -fullScale));
    EXPECT_NEAR(l.peak, 0.0, 1e-12);
    EXPECT_NEAR(l.rms, 0.0, 1e-12);
  }
}

TEST_F(DetectorAt1kHz, PeakRiseZeroReplacesARisingLevel) {
  Init(64, 0.0, 0.9);
  const double quarter = AmplitudeDb(kFullScale16 / 4, kFullScale16);
  const double half = AmplitudeDb(kFullScale16 / 2, kFullScale16);
  const double eighth = AmplitudeDb(kFullScale16 / 8, kFullScale16);

  EXPECT_NEAR(Feed(detector, Square(64, kFullScale16 / 4)).peak, quarter, kTol);
  EXPECT_NEAR(Feed(detector, Square(64, kFullScale16 / 2)).peak, half, kTol);
  // A falling level takes the fall coefficient instead.
  EXPECT_NEAR(Feed(detector, Square(64, kFullScale16 / 8)).peak, 0.9 * half + 0.1 * eighth, kTol);
}

TEST_F(DetectorAt1kHz, FallOfOneHalfLowersATwentyDbDropByTen) {
  Init(64);
  EXPECT_NEAR(Feed(detector, Square(64, kFullScale16)).peak, 0.0, kTol);
  // The setters take effect with the next completed window.
  detector.SetPeakFall(0.5);
  detector.SetRmsFall(0.5);
  const Levels l = Feed(detector, Square(64, kFullScale16 / 10));
  // Halfway from 0 to -20 dB: 0.5 * 0 + 0.5 * -20 = -10.
  EXPECT_NEAR(l.peak, -10.0, kTol);
  EXPECT_NEAR(l.rms, -10.0, kTol);
}

TEST(LevelDetector, FullScaleSineSettlesAtZeroAndMinusThreeDb) {
  // 64 samples per period: every 1024-sample window holds whole periods, and one
  // sample of each period sits on the crest.
  for (double fullScale : {kFullScale16, kFullScale32}) {
    SCOPED_TRACE(fullScale);
    LevelDetector d;
    const double k = 0.8563210326925775;  // the construction default at 44100 Hz
    ASSERT_TRUE(d.Init(44100, 1024.0 / 44100.0, 1.0 / fullScale, 0.0, k, k, k));
    // The peak arrives with the first window, but the RMS rises by k per window from the starting
    // level. After 300 windows k^300, about 1e-20, of that gap is left, far below kTol.
    const Levels l = Feed(d, Sine(300 * 1024, fullScale, 64.0));
    EXPECT_NEAR(l.peak, 0.0, kTol);
    // The mean square of a sine is half its squared crest, hence 10 * log10(0.5). The first check
    // uses the rounded figure, the next one the exact value.
    EXPECT_NEAR(l.rms, -3.0103, 5e-5);
    EXPECT_NEAR(l.rms, 10.0 * std::log10(0.5), kTol);
  }
}

TEST_F(DetectorAt1kHz, WindowsSpanBlocks) {
  Init(1024);
  // Sixteen blocks of 256 samples, each a little louder than the one before.
  std::vector<double> signal;
  // A different amplitude in each block gives every window its own level, so a window cut at the
  // wrong place or reported late would show.
  for (int b = 0; b < 16; ++b) signal = Concat(signal, Sine(256, 1000.0 * (b + 1), 50.0 + b));
  const auto windows = WindowLevels(signal, 1024, kFullScale16);

  const double start = AmplitudeDb(1.0, kFullScale16);
  for (int b = 0; b < 16; ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    const Levels l = Feed(detector, Slice(signal, 256 * static_cast<size_t>(b), 256));
    if (b < 3) {
      // Exact equality: before the fourth block no window is complete and the level has not been
      // touched.
      EXPECT_EQ(l.peak, start);
      EXPECT_EQ(l.rms, start);
    } else {
      // The levels are those of the last window completed, at block 3, 7, 11, 15.
      const auto& w = windows[static_cast<size_t>((b + 1) / 4 - 1)];
      EXPECT_NEAR(l.peak, w.peakDb, kTol);
      EXPECT_NEAR(l.rms, w.rmsDb, kTol);
    }
  }
}

TEST(LevelDetector, LongBlockAppliesEveryWindowAndKeepsTheRest) {
  LevelDetector d;
  const double pr = 0.3, pf = 0.6, rr = 0.2, rf = 0.7;
  ASSERT_TRUE(d.Init(1000, 1.0, 1.0 / kFullScale16, pr, pf, rr, rf));
  // Three windows: rising, rising, falling.
  const std::vector<double> signal = Concat(
      Concat(Sine(1000, 16000.0, 40.0), Sine(1000, 30000.0, 25.0)), Sine(1000, 3000.0, 33.0));
  const auto w = WindowLevels(signal, 1000, kFullScale16);

  // The expected levels are stepped by hand, from one quantisation step through each window in
  // turn.
  double peak = AmplitudeDb(1.0, kFullScale16);
  double rms = peak;
  peak = SmoothStep(peak, w[0].peakDb, pr, pf);
  rms = SmoothStep(rms, w[0].rmsDb, rr, rf);
  const double peakAfterOne = peak;
  peak = SmoothStep(peak, w[1].peakDb, pr, pf);
  rms = SmoothStep(rms, w[1].rmsDb, rr, rf);

  // 2500 samples complete two windows in one call and leave 500 for the third, which the next call
  // fills up.
  const Levels first = Feed(d, Slice(signal, 0, 2500));
  EXPECT_EQ(d.fill(), 500);
  EXPECT_NEAR(first.peak, peak, kTol);
  EXPECT_NEAR(first.rms, rms, kTol);
  EXPECT_GT(std::fabs(first.peak - peakAfterOne), 1.0);  // really two steps, not one

  peak = SmoothStep(peak, w[2].peakDb, pr, pf);
  rms = SmoothStep(rms, w[2].rmsDb, rr, rf);
  const Levels second = Feed(d, Slice(signal, 2500, 500));
  EXPECT_EQ(d.fill(), 0);
  EXPECT_NEAR(second.peak, peak, kTol);
  EXPECT_NEAR(second.rms, rms, kTol);
}

// The file analyzer measures stretches of a recording side by side with detectors
// whose coefficients are 0, which report each window's own levels, and smooths them in
// order afterwards: that must give exactly what one detector gives, window by window.
TEST(LevelDetector, WindowsOwnLevelsSmoothedAfterwardsEqualSmoothingAsTheyCome) {
  const double pr = 0.3, pf = 0.6, rr = 0.2, rf = 0.7;
  const std::vector<double> signal =
      Concat(Concat(Sine(4000, 16000.0, 40.0), Sine(3000, 30000.0, 25.0)), Sine(5000, 300.0, 33.0));
  // direct smooths as it measures, own only measures, and later gets no samples at all, just own's
  // levels through SmoothWindow.
  LevelDetector direct, own, later;
  ASSERT_TRUE(direct.Init(1000, 0.5, 1.0 / kFullScale16, pr, pf, rr, rf));
  ASSERT_TRUE(own.Init(1000, 0.5, 1.0 / kFullScale16, 0, 0, 0, 0));
  ASSERT_TRUE(later.Init(1000, 0.5, 1.0 / kFullScale16, pr, pf, rr, rf));
  const auto w = WindowLevels(signal, 500, kFullScale16);
  for (size_t i = 0; i < w.size(); ++i) {
    const Levels smoothed = Feed(direct, Slice(signal, 500 * i, 500));
    const Levels unsmoothed = Feed(own, Slice(signal, 500 * i, 500));
    EXPECT_NEAR(w[i].peakDb, unsmoothed.peak, kTol) << i;
    EXPECT_NEAR(w[i].rmsDb, unsmoothed.rms, kTol) << i;
    later.SmoothWindow(unsmoothed.peak, unsmoothed.rms);
    // Compared exactly, unlike the reference above: both detectors must take the same smoothing
    // steps from the same window levels.
    EXPECT_EQ(smoothed.peak, later.peakDb()) << i;
    EXPECT_EQ(smoothed.rms, later.rmsDb()) << i;
  }
}

TEST_F(DetectorAt1kHz, ResizeToTheSameSampleCountKeepsThePartialWindow) {
  Init(1000);
  // The loud part comes before the resize and the quiet part after it. If the 600 samples were
  // lost, the last 400 would complete no window and the level would stay at its start.
  const std::vector<double> signal = Concat(Square(600, 20000.0), Square(400, 500.0));
  Feed(detector, Slice(signal, 0, 600));
  ASSERT_TRUE(detector.Resize(1.0004));  // 1000.4 samples: still 1000
  EXPECT_EQ(detector.length(), 1000);
  EXPECT_EQ(detector.fill(), 600);
  const Levels l = Feed(detector, Slice(signal, 600, 400));
  const auto w = WindowLevels(signal, 1000, kFullScale16);
  EXPECT_NEAR(l.peak, w[0].peakDb, kTol);
  EXPECT_NEAR(l.rms, w[0].rmsDb, kTol);
}

TEST_F(DetectorAt1kHz, ResizeToAnotherLengthDropsThePartialWindowAndKeepsTheLevels) {
  Init(1000);
  const Levels before = Feed(detector, Square(1000, 8000.0));
  Feed(detector, Square(600, 30000.0));
  ASSERT_TRUE(detector.Resize(0.5));
  EXPECT_EQ(detector.length(), 500);
  EXPECT_EQ(detector.fill(), 0);
  // 499 new samples: the dropped 600 would have completed a window of 500.
  const Levels kept = Feed(detector, Square(499, 2000.0));
  EXPECT_EQ(kept.peak, before.peak);
  EXPECT_EQ(kept.rms, before.rms);
  // The 500th sample since the resize completes the window, and with coefficients of 0 its level
  // replaces the old one.
  const Levels after = Feed(detector, Square(1, 2000.0));
  EXPECT_NEAR(after.peak, AmplitudeDb(2000.0, kFullScale16), kTol);
}

TEST_F(DetectorAt1kHz, SilenceReadsMinus150DbAndNeverLess) {
  Init(64);
  // The starting level of about -90 dB lies above the floor, so this is a fall, and the
  // coefficient of 0 makes it in one window.
  const Levels l = Feed(detector, std::vector<double>(64, 0.0));
  EXPECT_NEAR(l.peak, -150.0, kTol);
  EXPECT_NEAR(l.rms, -150.0, kTol);

  // Falling slowly from full scale, the levels approach -150 from above.
  LevelDetector slow;
  ASSERT_TRUE(slow.Init(1000, 0.064, 1.0 / kFullScale16, 0.0, 0.9, 0.0, 0.9));
  Feed(slow, Square(64, kFullScale16));
  for (int i = 0; i < 400; ++i) {
    const Levels s = Feed(slow, std::vector<double>(64, 0.0));
    ASSERT_GE(s.peak, -150.0 - kTol);
    ASSERT_GE(s.rms, -150.0 - kTol);
  }
  // The distance to the floor shrinks by 0.9 per window; after some 400 windows 150 * 0.9^400 is
  // about 1e-16 dB.
  const Levels settled = Feed(slow, std::vector<double>(64, 0.0));
  EXPECT_NEAR(settled.peak, -150.0, 1e-6);
  EXPECT_NEAR(settled.rms, -150.0, 1e-6);
}

TEST_F(DetectorAt1kHz, BrokenSamplesReadAsFullScaleAndHugeOnesTheirTrueLevel) {
  // Coefficients 0: each window's level shows at once.
  constexpr double kMax = std::numeric_limits<double>::max();
  struct Case {
    const char* what;
    double value;
    int position;  // -1: every sample
  };
  const Case cases[] = {
      {"NaN first", kNaN, 0},
      {"NaN inside", kNaN, 10},
      {"NaN everywhere", kNaN, -1},
      {"+Inf", kInf, 10},
      {"-Inf everywhere", -kInf, -1},
      {"1e300 once", 1e300, 10},
      {"1e300 everywhere", 1e300, -1},
      {"-1e300 everywhere", -1e300, -1},
      {"the largest double everywhere", kMax, -1},
      {"1e200 once", 1e200, 63},
      {"1e-300 everywhere", 1e-300, -1},
  };
  const double eighth = AmplitudeDb(kFullScale16 / 8, kFullScale16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Init(64);
    // Puts the last good level at -6.02 dB, so that a detector which merely held it could not be
    // mistaken for one reading full scale.
    Feed(detector, Square(64, kFullScale16 / 2));

    std::vector<double> bad = Square(64, kFullScale16 / 4);
    if (c.position < 0) {
      bad.assign(64, c.value);
    } else {
      bad[static_cast<size_t>(c.position)] = c.value;
    }
    const Levels during = Feed(detector, bad);
    const auto expected = WindowLevels(bad, 64, kFullScale16)[0];
    // The tolerance grows with the level: 1e300 against 32768 reads about 5910 dB, where 1e-9 dB
    // is too fine for a double's rounding through the logarithms.
    EXPECT_NEAR(during.peak, expected.peakDb, kTol * std::max(1.0, std::fabs(expected.peakDb)));
    EXPECT_NEAR(during.rms, expected.rmsDb, kTol * std::max(1.0, std::fabs(expected.rmsDb)));
    if (!std::isfinite(c.value)) {
      // Full scale: the meter shows an overload, not the last good level.
      EXPECT_NEAR(during.peak, 0.0, kTol);
      if (c.position < 0) {
        EXPECT_NEAR(during.rms, 0.0, kTol);
      }
    } else if (std::fabs(c.value) > kFullScale16) {
      EXPECT_NEAR(during.peak,
                  20.0 * std::log10(std::fabs(c.value)) - 20.0 * std::log10(kFullScale16),
                  1e-9 * during.peak);
    }

    // One normal window must bring back even a level of thousands of dB. A NaN or infinity left in
    // the sums or in the smoothed level would still show here.
    const Levels after = Feed(detector, Square(64, kFullScale16 / 8));
    EXPECT_NEAR(after.peak, eighth, kTol);
    EXPECT_NEAR(after.rms, eighth, kTol);
  }
}

TEST(LevelDetector, RunWithoutABufferReportsTheLevels) {
  const std::vector<double> loud(2048, 30000.0);

  // A detector that was never initialised has no window, so Run has nowhere to collect samples and
  // returns the -300 dB it was constructed with.
  LevelDetector fresh;
  EXPECT_FALSE(fresh.hasWindow());
  EXPECT_EQ(fresh.sampleRate(), 1);
  Levels l = Feed(fresh, loud);
  EXPECT_EQ(l.peak, -300.0);
  EXPECT_EQ(l.rms, -300.0);

  LevelDetector released;
  ASSERT_TRUE(released.Init(1000, 0.064, 1.0 / kFullScale16, 0, 0, 0, 0));
  const Levels measured = Feed(released, Square(64, 4096.0));
  // Releasing the window keeps the levels: the 2048 loud samples that follow would fill many
  // windows of 64, yet the last measured level stays.
  released.ReleaseWindow();
  EXPECT_FALSE(released.hasWindow());
  l = Feed(released, loud);
  EXPECT_EQ(l.peak, measured.peak);
  EXPECT_EQ(l.rms, measured.rms);
}

TEST_F(DetectorAt1kHz, InitRestartsTheSmoothingAndTheWindow) {
  Init(64);
  // 94 samples complete one window and leave 30 in the next, so both the level and the fill have
  // something to reset.
  Feed(detector, Square(64 + 30, 20000.0));
  ASSERT_EQ(detector.fill(), 30);
  Init(64);
  EXPECT_EQ(detector.fill(), 0);
  // One sample short of a window. Had the old 30 been kept, the 34th sample would have completed
  // it and moved the level off its start.
  const Levels l = Feed(detector, Square(63, 20000.0));
  EXPECT_EQ(l.peak, AmplitudeDb(1.0, kFullScale16));
  EXPECT_EQ(l.rms, AmplitudeDb(1.0, kFullScale16));
}

}  // namespace
