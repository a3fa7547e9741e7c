// Block processing per channel-sample in each sample format and block size, beside two
// copies of the same bytes: the C library's memcpy and the fast copy, the fastest this
// processor moves them. Every audio-path benchmark reports items per second with one item
// per channel-sample, so that a ratio of two is a cost in copies.
//
//   process/<format>/<block>/<signal>    the fast path (BlockProcessor::Process)
//   sse2/<format>/<block>/<signal>       the same with the SSE2 inner loop, where the
//                                        processor would take the AVX one
//   reference/<format>/<block>/<signal>  the element-wise passes it is held to
//   copy/<format>/<block>                memcpy of both channels' bytes
//   fastcopy/<format>/<block>            FastCopy of the same (benchmarks/support/FastCopy.h)
//   log10                                Log10::Of, the detector's logarithm, per call
//   log10/two                            Log10::OfTwo, a window's two logarithms, per pair
//
// Blocks of 16 to 8192 samples; signals clean, clipped and subnormal (floating-point
// formats only), as benchmarks/support/BenchSignal.h makes them for this and the DLL's
// benchmark. The setup is the effect's own at 44100 Hz: two detectors with the default
// window (1024 samples) and coefficients, clip run length 3. The run ends with the goal
// table (benchmarks/support/GoalTable.h) made from its own figures.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "benchmarks/support/BenchSignal.h"
#include "benchmarks/support/FastCopy.h"
#include "benchmarks/support/GoalTable.h"
#include "measure/BlockProcessor.h"
#include "measure/FusedBlock.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"
#include "measure/Log10.h"
#include "measure/PinBuffer.h"

namespace {

using quelmar::BlockProcessor;
using quelmar::FusedBlock;
using quelmar::LevelDetector;
using quelmar::LevelRecord;
using quelmar::Log10;
using quelmar::PinBuffer;

using quelmar_bench::BenchSignal;
using quelmar_bench::FastCopy;
using quelmar_bench::GoalTable;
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

using CopyFn = void (*)(void* out, const void* in, size_t bytes);

void LibraryCopy(void* out, const void* in, size_t bytes) { std::memcpy(out, in, bytes); }

// The output is checked against the input after timing, so that a copy that moved
// the wrong bytes cannot pass for a fast one.
template <typename Sample>
void RunCopy(benchmark::State& state, CopyFn copy, int32_t n) {
  Pins<Sample> pins(n, Signal::kClean);
  const size_t bytes = sizeof(Sample) * static_cast<size_t>(n);
  for (auto _ : state) {
    for (int c = 0; c < 2; ++c) {
      copy(pins.out[c].data(), pins.in[c].data(), bytes);
      benchmark::DoNotOptimize(pins.out[c].data());
    }
    benchmark::ClobberMemory();
  }
  for (int c = 0; c < 2; ++c) {
    if (std::memcmp(pins.out[c].data(), pins.in[c].data(), bytes) != 0) {
      state.SkipWithError("the copy differs from its input");
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * n);
}

// Log10 over what the detector hands it (BenchSignal::Powers); the calls are independent
// of each other, as the detector's two per window are.
void RunLog10(benchmark::State& state) {
  constexpr int kValues = 256;
  const std::vector<double> values = BenchSignal::Powers(kValues);
  double sum = 0.0;
  for (auto _ : state) {
    for (double x : values) sum += Log10::Of(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
  state.counters["ns_per_call"] = benchmark::Counter(
      kValues, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same values in pairs, as a completed window hands its peak and mean power over.
void RunLog10Two(benchmark::State& state) {
  constexpr int kValues = 256;
  constexpr int kPairs = kValues / 2;
  const std::vector<double> values = BenchSignal::Powers(kValues);
  double sum = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < kValues; i += 2) {
      const Log10::Two two = Log10::OfTwo(values[i], values[i + 1]);
      sum += two.first + two.second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPairs);
  state.counters["ns_per_pair"] = benchmark::Counter(
      kPairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename Sample>
void Register() {
  const std::string format = Format<Sample>::kName;
  for (int32_t n : {16, 64, 256, 1024, 4096, 8192}) {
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
                                 [=](benchmark::State& s) { RunCopy<Sample>(s, &LibraryCopy, n); });
    benchmark::RegisterBenchmark(("fastcopy" + block).c_str(), [=](benchmark::State& s) {
      RunCopy<Sample>(s, &FastCopy::Copy, n);
    });
  }
}

// The reporter the command line asks for, keeping every call's time for the goal table.
template <typename Base>
class Recording : public Base {
 public:
  using Base::Base;
  void ReportRuns(const std::vector<benchmark::BenchmarkReporter::Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred || run.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration ||
          run.iterations == 0) {
        continue;
      }
      goals.Record(run.benchmark_name(),
                   run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations));
    }
    Base::ReportRuns(runs);
  }
  GoalTable goals;
};

// Google Benchmark makes its own reporter from its flags inside; this one is made from
// the same flags, so that it can be wrapped and the output stays what they ask for.
std::string FlagAsked(int argc, char** argv, const std::string& name, const char* otherwise) {
  const std::string flag = "--" + name + "=";
  std::string value = otherwise;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind(flag, 0) == 0) value = arg.substr(flag.size());
  }
  return value;
}

benchmark::ConsoleReporter::OutputOptions ConsoleOptionsAsked(int argc, char** argv) {
  const std::string color = FlagAsked(argc, argv, "benchmark_color", "auto");
  const bool colored = color == "auto" ? isatty(STDOUT_FILENO) != 0
                                       : color == "true" || color == "yes" || color == "1";
  const bool tabular = FlagAsked(argc, argv, "benchmark_counters_tabular", "false") == "true";
  int options = benchmark::ConsoleReporter::OO_None;
  if (colored) options |= benchmark::ConsoleReporter::OO_Color;
  if (tabular) options |= benchmark::ConsoleReporter::OO_Tabular;
  return static_cast<benchmark::ConsoleReporter::OutputOptions>(options);
}

template <typename Reporter>
void RunAll(Reporter& reporter, std::FILE* table) {
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.goals.Print(table);
}

}  // namespace

int main(int argc, char** argv) {
  Register<double>();
  Register<float>();
  Register<int32_t>();
  Register<int16_t>();
  Register<uint8_t>();
  benchmark::RegisterBenchmark("log10", RunLog10);
  benchmark::RegisterBenchmark("log10/two", RunLog10Two);
  const std::string format = FlagAsked(argc, argv, "benchmark_format", "console");
  const benchmark::ConsoleReporter::OutputOptions console = ConsoleOptionsAsked(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("fastcopy", FastCopy::NameOf(FastCopy::width()));
  // The table follows the console's output; after CSV or JSON it goes to standard error,
  // so that what a script reads stays one format.
  if (format == "csv") {
    // Deprecated, but what benchmarks/peers.sh and people's scripts read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Recording<benchmark::CSVReporter> reporter;
#pragma GCC diagnostic pop
    RunAll(reporter, stderr);
  } else if (format == "json") {
    Recording<benchmark::JSONReporter> reporter;
    RunAll(reporter, stderr);
  } else {
    Recording<benchmark::ConsoleReporter> reporter(console);
    RunAll(reporter, stdout);
  }
  benchmark::Shutdown();
  return 0;
}
