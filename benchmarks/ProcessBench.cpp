// Block processing per channel-sample in each sample format and block size, beside a
// plain memcpy of the same bytes from input to output. Every benchmark reports items
// per second with one item per channel-sample, so that a ratio of two is a cost in
// copies.
//
//   process/<format>/<block>/<signal>    the fast path (BlockProcessor::Process)
//   sse2/<format>/<block>/<signal>       the same with the SSE2 inner loop, where the
//                                        processor would take the AVX one
//   reference/<format>/<block>/<signal>  the element-wise passes it is held to
//   copy/<format>/<block>                memcpy of both channels' bytes
//
// Signals: "clean" is a 997 Hz sine at half scale with 1 % noise; "clipped" the same
// sine at 1.5 times full scale, cut at full scale, so that most blocks hold runs of
// full-scale samples; "subnormal" (floating-point formats only) noise made only of
// subnormal numbers, which cost a slow assist per operation unless flushed to zero.
// The setup is the effect's own at 44100 Hz: two detectors with the default window
// (1024 samples) and coefficients, clip run length 3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "measure/BlockProcessor.h"
#include "measure/FusedBlock.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"
#include "measure/PinBuffer.h"

namespace {

using quelmar::BlockProcessor;
using quelmar::FusedBlock;
using quelmar::LevelDetector;
using quelmar::LevelRecord;
using quelmar::PinBuffer;

constexpr int32_t kRate = 44100;
constexpr double kFull16 = 32768.0;
constexpr double kFull32 = 2147483392.0;

enum class Signal { kClean, kClipped, kSubnormal };

const char* NameOf(Signal s) {
  switch (s) {
    case Signal::kClean: return "clean";
    case Signal::kClipped: return "clipped";
    case Signal::kSubnormal: return "subnormal";
  }
  return "";
}

// How each format carries a value given as a fraction of full scale, saturating.
template <typename Sample>
struct Format;
template <>
struct Format<double> {
  static constexpr const char* kName = "f64";
  static constexpr uint32_t kFlags = 0x02;
  static constexpr double kFullScale = kFull16;
  static double From(double x) { return x * kFull16; }
  static double Tiny(double x) { return x * std::numeric_limits<double>::denorm_min() * 1e6; }
};
template <>
struct Format<float> {
  static constexpr const char* kName = "f32";
  static constexpr uint32_t kFlags = 0x20;
  static constexpr double kFullScale = kFull16;
  static float From(double x) { return static_cast<float>(x * kFull16); }
  static float Tiny(double x) {
    return static_cast<float>(x * std::numeric_limits<float>::denorm_min() * 1e5);
  }
};
template <>
struct Format<int32_t> {
  static constexpr const char* kName = "i32";
  static constexpr uint32_t kFlags = 0x04;
  static constexpr double kFullScale = kFull32;  // 32-bit samples come with the 32-bit range
  static int32_t From(double x) {
    return static_cast<int32_t>(std::lround(std::clamp(x * 2147483648.0, -2147483648.0, 2147483647.0)));
  }
};
template <>
struct Format<int16_t> {
  static constexpr const char* kName = "i16";
  static constexpr uint32_t kFlags = 0x08;
  static constexpr double kFullScale = kFull16;
  static int16_t From(double x) {
    return static_cast<int16_t>(std::lround(std::clamp(x * 32768.0, -32768.0, 32767.0)));
  }
};
template <>
struct Format<uint8_t> {
  static constexpr const char* kName = "u8";
  static constexpr uint32_t kFlags = 0x10;
  static constexpr double kFullScale = kFull16;
  static uint8_t From(double x) {
    return static_cast<uint8_t>(std::lround(std::clamp(128.0 + x * 128.0, 0.0, 255.0)));
  }
};

template <typename Sample>
std::vector<Sample> Make(Signal kind, size_t count, uint32_t seed) {
  std::vector<Sample> s(count);
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.02;
    const double sine = std::sin(2.0 * 3.14159265358979323846 * 997.0 * static_cast<double>(i) / kRate);
    switch (kind) {
      case Signal::kClean: s[i] = Format<Sample>::From(0.5 * sine + noise); break;
      case Signal::kClipped: s[i] = Format<Sample>::From(std::clamp(1.5 * sine + noise, -1.0, 1.0)); break;
      case Signal::kSubnormal:
        if constexpr (std::is_floating_point_v<Sample>) s[i] = Format<Sample>::Tiny(noise * 50.0);
        break;
    }
  }
  return s;
}

// Both channels' input and output blocks.
template <typename Sample>
struct Pins {
  Pins(int32_t n, Signal kind)
      : in{Make<Sample>(kind, static_cast<size_t>(n), 1u), Make<Sample>(kind, static_cast<size_t>(n), 2u)},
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

using ProcessFn = void (BlockProcessor::*)(const PinBuffer* const*, const PinBuffer* const*,
                                           const BlockProcessor::Settings&, LevelDetector (&)[2],
                                           LevelRecord&) noexcept;

template <typename Sample>
void RunProcess(benchmark::State& state, ProcessFn process, int32_t n, Signal kind,
                FusedBlock::Kernel kernel = FusedBlock::kernel()) {
  Pins<Sample> pins(n, kind);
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
  // The largest sample value of the range, where samples clip: 32767 in the 16-bit one.
  const double largest = Format<Sample>::kFullScale == kFull16 ? 32767.0 : kFull32;
  const BlockProcessor::Settings settings{n, largest, 3};

  const FusedBlock::Kernel before = FusedBlock::kernel();
  FusedBlock::SelectKernel(kernel);
  for (auto _ : state) {
    (processor.*process)(pins.inputs, pins.outputs, settings, detectors, levels);
    benchmark::ClobberMemory();
  }
  FusedBlock::SelectKernel(before);
  benchmark::DoNotOptimize(levels.GetRmsDb(0));
  state.counters["clips"] = levels.GetClipCount(0);
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

template <typename Sample>
void RunCopy(benchmark::State& state, int32_t n) {
  Pins<Sample> pins(n, Signal::kClean);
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

template <typename Sample>
void Register() {
  const std::string format = Format<Sample>::kName;
  for (int32_t n : {64, 1024, 8192}) {
    const std::string block = "/" + format + "/" + std::to_string(n);
    std::vector<Signal> signals = {Signal::kClean, Signal::kClipped};
    if (std::is_floating_point_v<Sample>) signals.push_back(Signal::kSubnormal);
    for (Signal kind : signals) {
      const std::string suffix = block + "/" + NameOf(kind);
      benchmark::RegisterBenchmark(("process" + suffix).c_str(), [=](benchmark::State& s) {
        RunProcess<Sample>(s, &BlockProcessor::Process, n, kind);
      });
      benchmark::RegisterBenchmark(("reference" + suffix).c_str(), [=](benchmark::State& s) {
        RunProcess<Sample>(s, &BlockProcessor::ProcessReference, n, kind);
      });
      if (FusedBlock::kernel() != FusedBlock::Kernel::kSse2) {
        benchmark::RegisterBenchmark(("sse2" + suffix).c_str(), [=](benchmark::State& s) {
          RunProcess<Sample>(s, &BlockProcessor::Process, n, kind, FusedBlock::Kernel::kSse2);
        });
      }
    }
    benchmark::RegisterBenchmark(("copy" + block).c_str(),
                                 [=](benchmark::State& s) { RunCopy<Sample>(s, n); });
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register<double>();
  Register<float>();
  Register<int32_t>();
  Register<int16_t>();
  Register<uint8_t>();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
