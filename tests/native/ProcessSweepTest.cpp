// Process over every sample rate, block size, pin layout, format and signal kind a host
// may hand it: nothing is read or written outside the buffers the host owns (guard zones
// here, AddressSanitizer in the sanitized copy), the input comes back bit for bit, the
// output holds the input and nothing past it, and every level read is one the meter can
// produce. Where the host keeps its three counts equal, the levels are also those of an
// independent computation over the whole signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "support/FakeHost.h"
#include "support/HostedEffect.h"
#include "support/Reference.h"
#include "support/SampleFormat.h"

namespace {

using quelmar::PinBuffer;
using quelmar_test::FakeHost;
using quelmar_test::GuardedBytes;
using quelmar_test::HostedEffect;
using quelmar_test::SampleFormat;

constexpr int32_t kRates[] = {8000, 44100, 48000, 96000, 192000, 1234567};
constexpr int32_t kBlocks[] = {0, 1, 17, 64, 1024, 2027, 8192};
constexpr unsigned char kOutputFill = 0x5A;

// The host's three counts (block length of GetStreamParam, of the StreamInfo that sizes
// the conversion buffer, and the pins' own) and how the pins share memory. The output's
// own count may be stale: the output's buffer holds the input's block all the same.
struct Layout {
  const char* name;
  int32_t (*blockLength)(int32_t n);
  int32_t (*bufferLength)(int32_t n);
  int32_t (*inputCount)(int32_t n);
  int32_t (*outputCount)(int32_t n);
  bool inPlace;  // the output pin points at the input's samples
  bool agrees;   // all counts equal: the levels follow the reference
};

int32_t Same(int32_t n) { return n; }

// clang-format off
const Layout kLayouts[] = {
    {"agree",           Same,                                 Same,                            Same,                                 Same,                               false, true},
    {"inPlace",         Same,                                 Same,                            Same,                                 Same,                               true,  true},
    {"pinsLonger",      Same,                                 Same,                            [](int32_t n) { return 2 * n + 3; }, [](int32_t n) { return 2 * n + 3; }, false, false},
    {"pinsShorter",     Same,                                 Same,                            [](int32_t n) { return n / 2; },     [](int32_t n) { return n / 2; },     false, false},
    {"outputCountStale", Same,                                Same,                            Same,                                 [](int32_t n) { return n / 2; },     false, true},
    {"outputCountZero", Same,                                 Same,                            Same,                                 [](int32_t) { return 0; },           false, true},
    {"bufferShorter",   Same,                                 [](int32_t n) { return n / 3; }, Same,                                 Same,                               false, false},
    {"blockLengthLonger", [](int32_t n) { return 2 * n + 5; }, Same,                            Same,                                 Same,                               false, false},
};
// clang-format on

enum class Signal { kNoise, kSilence, kRamp };
constexpr Signal kSignals[] = {Signal::kNoise, Signal::kSilence, Signal::kRamp};
const char* NameOf(Signal s) {
  return s == Signal::kNoise ? "noise" : s == Signal::kSilence ? "silence" : "ramp";
}

// 0 keeps the default window of 1024 samples; 0.002 s is the shortest the settings allow.
constexpr double kWindowSeconds[] = {0.0, 0.002};

class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint32_t Next() { return state_ = state_ * 1664525u + 1013904223u; }

 private:
  uint32_t state_;
};

// total values of the layout: white noise over its whole range, digital silence, or a
// ramp from its lowest to its highest value.
std::vector<double> MakeSignal(const SampleFormat& f, Signal kind, size_t total, uint32_t seed) {
  std::vector<double> v(total, 0.0);
  Lcg random(seed);
  for (size_t i = 0; i < total; ++i) {
    double x = 0.0;
    if (kind == Signal::kNoise) {
      const uint32_t r = random.Next();
      switch (f.width) {
        case 8:
          x = f.low + (f.high - f.low) * (r / 4294967296.0);
          break;
        case 4:
          x = f.flags == 0x20 ? static_cast<float>(f.low + (f.high - f.low) * (r / 4294967296.0))
                              : static_cast<double>(static_cast<int32_t>(r));
          break;
        case 2:
          x = static_cast<int16_t>(r >> 16);
          break;
        default:
          x = static_cast<uint8_t>(r >> 24);
          break;
      }
    } else if (kind == Signal::kRamp) {
      const double t = total > 1 ? static_cast<double>(i) / static_cast<double>(total - 1) : 0.0;
      x = f.low + (f.high - f.low) * t;
      if (f.width < 8 && f.flags != 0x20) x = std::floor(x);
      if (f.flags == 0x20) x = static_cast<float>(x);
    }
    v[i] = x;
  }
  return v;
}

// The smoothed levels after each number of complete windows, from the start level.
struct ReferenceLevels {
  std::vector<double> peak;
  std::vector<double> rms;
};

ReferenceLevels Smoothed(const std::vector<double>& signal, size_t window, double fullScale,
                         const quelmar::PlugIn& p) {
  const double start = 20.0 * std::log10(1.0 / fullScale);
  ReferenceLevels r{{start}, {start}};
  for (const quelmar_test::WindowLevel& w : quelmar_test::WindowLevels(signal, window, fullScale)) {
    r.peak.push_back(quelmar_test::SmoothStep(r.peak.back(), w.peakDb, p.peakRise(), p.peakFall()));
    r.rms.push_back(quelmar_test::SmoothStep(r.rms.back(), w.rmsDb, p.rmsRise(), p.rmsFall()));
  }
  return r;
}

// Clips a host would see after each sample: runs of maxRun samples whose magnitude
// reaches the clip level, a run carried from block to block.
std::vector<int32_t> ReferenceClips(const std::vector<double>& signal, double level,
                                    int32_t maxRun) {
  std::vector<int32_t> after(signal.size() + 1, 0);
  int32_t run = 0;
  for (size_t i = 0; i < signal.size(); ++i) {
    after[i + 1] = after[i];
    if (std::fabs(signal[i]) >= level) {
      if (++run >= maxRun) {
        ++after[i + 1];
        run = 0;
      }
    } else {
      run = 0;
    }
  }
  return after;
}

class ProcessSweep : public ::testing::TestWithParam<std::tuple<int32_t, int32_t>> {
 protected:
  void RunCase(const SampleFormat& f, Signal kind, const Layout& layout, double windowSeconds);
};

void ProcessSweep::RunCase(const SampleFormat& f, Signal kind, const Layout& layout,
                           double windowSeconds) {
  const int32_t rate = std::get<0>(GetParam());
  const int32_t n = std::get<1>(GetParam());
  FakeHost host;
  host.makePanel = false;
  host.sampleRate = rate;
  host.blockLength = layout.blockLength(n);
  host.streamBlockLength = layout.bufferLength(n);
  host.sampleRange = f.sampleRange;
  HostedEffect effect;
  ASSERT_TRUE(effect.loaded());
  quelmar::PlugIn& plugin = effect.plugin();
  if (windowSeconds > 0.0) plugin.SetWindowLength(windowSeconds);
  effect.Start();

  const double fullScale = FullScaleOf(f);
  const size_t window =
      static_cast<size_t>(std::max(1.0, std::floor(rate * plugin.windowLength() + 0.5)));
  const int32_t inCount = layout.inputCount(n);
  const int32_t outCount = layout.outputCount(n);
  const size_t perBlock = static_cast<size_t>(std::max(inCount, 1));
  const size_t blocks = std::max<size_t>(3, (window * 5 / 2 + perBlock - 1) / perBlock);
  const size_t total = blocks * static_cast<size_t>(std::max(inCount, 0));

  std::vector<double> signal[2] = {MakeSignal(f, kind, total, 1u), {}};
  signal[1].assign(signal[0].rbegin(), signal[0].rend());
  ReferenceLevels reference[2];
  std::vector<int32_t> clips[2];
  if (layout.agrees && n > 0) {
    for (int c = 0; c < 2; ++c) {
      std::vector<double> measured = signal[c];
      for (double& v : measured) v = quelmar_test::MeasuredValue(f, v);
      reference[c] = Smoothed(measured, window, fullScale, plugin);
      clips[c] = ReferenceClips(measured, quelmar_test::ClipLevelOf(f), plugin.clipMaxCount());
    }
  }
  // The quietest level a window or the start of the smoothing can give.
  const double lowest = std::min(-150.0, 20.0 * std::log10(1.0 / fullScale));
  // Slightly above 0 dB: a 32-bit integer's extremes lie just beyond its full scale.
  const double highest = 0.001;

  // The output holds the input's block, whatever count its record carries.
  const size_t inBytes = f.width * static_cast<size_t>(std::max(inCount, 0));
  const size_t outBytes = inBytes;
  std::vector<GuardedBytes> in(2, GuardedBytes(inBytes));
  std::vector<GuardedBytes> out(2, GuardedBytes(outBytes, kOutputFill));
  std::vector<std::vector<unsigned char>> original(2);
  for (size_t b = 0; b < blocks; ++b) {
    PinBuffer inPin[2];
    PinBuffer outPin[2];
    for (int c = 0; c < 2; ++c) {
      std::fill(out[c].data(), out[c].data() + outBytes, kOutputFill);
      for (int32_t i = 0; i < inCount; ++i) {
        EncodeSample(f, signal[c][b * static_cast<size_t>(inCount) + static_cast<size_t>(i)],
                     in[c].data() + f.width * static_cast<size_t>(i));
      }
      original[c].assign(in[c].data(), in[c].data() + inBytes);
      inPin[c] = PinBuffer{in[c].data(), f.flags, 0, inCount, inCount};
      outPin[c] =
          PinBuffer{layout.inPlace ? in[c].data() : out[c].data(), f.flags, 0, outCount, outCount};
    }
    ASSERT_EQ(1, effect.Process(&inPin[0], &outPin[0], &inPin[1], &outPin[1]));

    const size_t copied = inBytes;
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(::testing::Message() << "block " << b << ", channel " << c);
      ASSERT_TRUE(in[c].GuardsIntact()) << "written before or after the input";
      ASSERT_TRUE(out[c].GuardsIntact()) << "written before or after the output";
      ASSERT_TRUE(std::equal(original[c].begin(), original[c].end(), in[c].data()))
          << "the input changed";
      if (!layout.inPlace) {
        ASSERT_TRUE(std::equal(original[c].begin(),
                               original[c].begin() + static_cast<std::ptrdiff_t>(copied),
                               out[c].data()))
            << "the output is not the input";
        ASSERT_TRUE(out[c].Untouched(copied, outBytes)) << "written past the pass-through";
      }
      for (double level : {effect.peakDb(c), effect.rmsDb(c)}) {
        ASSERT_TRUE(level == -300.0 || (level >= lowest && level <= highest))
            << "level " << level << " is none the meter can show";
      }
      // A host without a block length gets no conversion buffer: nothing is measured and
      // the levels stay at -300, which the range check above allows.
      if (layout.agrees && n > 0) {
        const size_t done = (b + 1) * static_cast<size_t>(inCount);
        const size_t windows = done / window;
        ASSERT_NEAR(effect.peakDb(c), reference[c].peak[windows], 1e-6) << windows << " windows";
        ASSERT_NEAR(effect.rmsDb(c), reference[c].rms[windows], 1e-6) << windows << " windows";
        ASSERT_EQ(effect.clips(c), clips[c][done]);
      }
    }
  }
  effect.Stop();
}

TEST_P(ProcessSweep, StaysInsideItsBuffersPassesThroughAndMeasures) {
  for (const SampleFormat& f : quelmar_test::kSampleFormats) {
    for (Signal kind : kSignals) {
      for (const Layout& layout : kLayouts) {
        for (double windowSeconds : kWindowSeconds) {
          SCOPED_TRACE(::testing::Message() << f.name << ", " << NameOf(kind) << ", " << layout.name
                                            << ", window " << windowSeconds << " s");
          RunCase(f, kind, layout, windowSeconds);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

std::string SweepName(const ::testing::TestParamInfo<std::tuple<int32_t, int32_t>>& p) {
  return "rate" + std::to_string(std::get<0>(p.param)) + "_block" +
         std::to_string(std::get<1>(p.param));
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, ProcessSweep,
                         ::testing::Combine(::testing::ValuesIn(kRates),
                                            ::testing::ValuesIn(kBlocks)),
                         SweepName);

}  // namespace
