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
// Signals: clean, clipped and subnormal (floating-point formats only), as
// benchmarks/support/BenchSignal.h makes them for this and the DLL's benchmark. The setup is the
// effect's own at 44100 Hz: two detectors with the default window (1024 samples) and coefficients,
// clip run length 3.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "benchmarks/support/BenchSignal.h"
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

using quelmar_bench::BenchSignal;
using Signal = BenchSignal::Kind;

constexpr int32_t kRate = BenchSignal::kRate;
constexpr double kFull16 = 32768.0;
constexpr double kFull32 = 2147483392.0;

// Each format's name, flags and the full scale of the host's range that goes with it.
template <typename Sample>
struct Format;
template <>
struct Format<double> {
  static constexpr const char* kName = "f64";
  static constexpr uint32_t kFlags = BenchSignal::kFloat64;
  static constexpr double kFullScale = kFull16;
};
template <>
struct Format<float> {
  static constexpr const char* kName = "f32";
  static constexpr uint32_t kFlags = BenchSignal::kFloat32;
  static constexpr double kFullScale = kFull16;
};
template <>
struct Format<int32_t> {
  static constexpr const char* kName = "i32";
  static constexpr uint32_t kFlags = BenchSignal::kInt32;
  static constexpr double kFullScale = kFull32;  // 32-bit samples come with the 32-bit range
};
template <>
struct Format<int16_t> {
  static constexpr const char* kName = "i16";
  static constexpr uint32_t kFlags = BenchSignal::kInt16;
  static constexpr double kFullScale = kFull16;
};
template <>
struct Format<uint8_t> {
  static constexpr const char* kName = "u8";
  static constexpr uint32_t kFlags = BenchSignal::kUInt8;
  static constexpr double kFullScale = kFull16;
};

template <typename Sample>
std::vector<Sample> Make(Signal kind, size_t count, uint32_t seed) {
  static_assert(BenchSignal::WidthOf(Format<Sample>::kFlags) == sizeof(Sample));
  const std::vector<unsigned char> bytes =
      BenchSignal::Make(Format<Sample>::kFlags, kind, count, seed);
  std::vector<Sample> s(count);
  std::memcpy(s.data(), bytes.data(), bytes.size());
  return s;
}

// Both channels' input and output blocks.
template <typename Sample>
struct Pins {
  Pins(int32_t n, Signal kind)
      : in{Make<Sample>(kind, static_cast<size_t>(n), 1u),
           Make<Sample>(kind, static_cast<size_t>(n), 2u)},
        out{std::vector<Sample>(static_cast<size_t>(n)),
            std::vector<Sample>(static_cast<size_t>(n))} {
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
      const std::string suffix = block + "/" + BenchSignal::NameOf(kind);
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
