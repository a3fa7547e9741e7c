// Block processing per channel-sample in each sample format and block size, beside a
// plain memcpy of the same bytes from input to output. Both report items per second
// with one item per channel-sample, so their ratio is Process's cost in copies.
//
// The setup is the effect's own at 44100 Hz: two detectors with the default window
// (1024 samples) and coefficients, a sine with noise at about -6 dB on each channel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "measure/BlockProcessor.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"
#include "measure/PinBuffer.h"

namespace {

using quelmar::BlockProcessor;
using quelmar::LevelDetector;
using quelmar::LevelRecord;
using quelmar::PinBuffer;

constexpr int32_t kRate = 44100;
constexpr double kFull16 = 32768.0;
constexpr double kFull32 = 2147483392.0;

// How each format carries a value given as a fraction of full scale.
template <typename Sample>
struct Format;
template <>
struct Format<double> {
  static constexpr uint32_t kFlags = 0x02;
  static constexpr double kFullScale = kFull16;
  static double From(double x) { return x * kFull16; }
};
template <>
struct Format<float> {
  static constexpr uint32_t kFlags = 0x20;
  static constexpr double kFullScale = kFull16;
  static float From(double x) { return static_cast<float>(x * kFull16); }
};
template <>
struct Format<int32_t> {
  static constexpr uint32_t kFlags = 0x04;
  static constexpr double kFullScale = kFull32;  // 32-bit samples come with the 32-bit range
  static int32_t From(double x) { return static_cast<int32_t>(std::lround(x * 2147483391.0)); }
};
template <>
struct Format<int16_t> {
  static constexpr uint32_t kFlags = 0x08;
  static constexpr double kFullScale = kFull16;
  static int16_t From(double x) { return static_cast<int16_t>(std::lround(x * 32767.0)); }
};
template <>
struct Format<uint8_t> {
  static constexpr uint32_t kFlags = 0x10;
  static constexpr double kFullScale = kFull16;
  static uint8_t From(double x) { return static_cast<uint8_t>(std::lround(128.0 + x * 127.0)); }
};

// A 997 Hz sine at half scale with uniform noise at 1 % of full scale.
template <typename Sample>
std::vector<Sample> Signal(size_t count, uint32_t seed) {
  std::vector<Sample> s(count);
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.02;
    const double t = static_cast<double>(i) / kRate;
    s[i] = Format<Sample>::From(0.5 * std::sin(2.0 * 3.14159265358979323846 * 997.0 * t) + noise);
  }
  return s;
}

// Both channels' input and output blocks.
template <typename Sample>
struct Pins {
  explicit Pins(int32_t n)
      : in{Signal<Sample>(static_cast<size_t>(n), 1u), Signal<Sample>(static_cast<size_t>(n), 2u)},
        out{std::vector<Sample>(static_cast<size_t>(n)), std::vector<Sample>(static_cast<size_t>(n))} {
    for (int c = 0; c < 2; ++c) {
      inPin[c] = PinBuffer{in[c].data(), Format<Sample>::kFlags, 0, n, n};
      outPin[c] = PinBuffer{out[c].data(), Format<Sample>::kFlags, 0, n, n};
      inputs[c] = &inPin[c];
      outputs[c] = &outPin[c];
    }
  }
  std::vector<Sample> in[2];
  std::vector<Sample> out[2];
  PinBuffer inPin[2];
  PinBuffer outPin[2];
  const PinBuffer* inputs[2];
  const PinBuffer* outputs[2];
};

template <typename Sample>
void BM_Process(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Pins<Sample> pins(n);
  BlockProcessor processor;
  if (!processor.Allocate(n)) {
    state.SkipWithError("no conversion buffer");
    return;
  }
  // The effect's defaults at 44100 Hz: window 1024 / 44100 s, k = (h - 1) / (h + 1).
  const double window = 1024.0 / kRate;
  const double h = 0.3 / window;
  const double k = (h - 1.0) / (h + 1.0);
  LevelDetector detectors[2];
  for (LevelDetector& d : detectors) {
    d.Init(kRate, window, 1.0 / Format<Sample>::kFullScale, 0.0, k, k, k);
  }
  LevelRecord levels;
  const BlockProcessor::Settings settings{n, Format<Sample>::kFullScale, 3};

  for (auto _ : state) {
    processor.Process(pins.inputs, pins.outputs, settings, detectors, levels);
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(levels.GetRmsDb(0));
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

template <typename Sample>
void BM_Copy(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  Pins<Sample> pins(n);
  const size_t bytes = sizeof(Sample) * static_cast<size_t>(n);
  for (auto _ : state) {
    for (int c = 0; c < 2; ++c) {
      std::memcpy(pins.out[c].data(), pins.in[c].data(), bytes);
      benchmark::DoNotOptimize(pins.out[c].data());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

#define QUELMAR_BENCH(Sample)                                                  \
  BENCHMARK_TEMPLATE(BM_Process, Sample)->Arg(64)->Arg(1024)->Arg(8192);      \
  BENCHMARK_TEMPLATE(BM_Copy, Sample)->Arg(64)->Arg(1024)->Arg(8192)

QUELMAR_BENCH(double);
QUELMAR_BENCH(float);
QUELMAR_BENCH(int32_t);
QUELMAR_BENCH(int16_t);
QUELMAR_BENCH(uint8_t);

}  // namespace

BENCHMARK_MAIN();
