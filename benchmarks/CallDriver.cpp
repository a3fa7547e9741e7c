// Calls Process a given number of times on one format, block length and signal, as the
// benchmark does, and nothing else: benchmarks/instructions.sh counts the instructions
// of two such runs under Callgrind, and their difference is the cost of the calls alone.
// Counted instructions are the same from run to run on a shared machine, where timings
// move by a third; they say nothing of cache misses or slow instructions.
//
// Usage: quelmar_calls FORMAT BLOCK SIGNAL CALLS, FORMAT one of f64 f32 i32 i16 u8,
// SIGNAL one of clean clipped subnormal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "benchmarks/support/BenchSignal.h"
#include "measure/BlockProcessor.h"
#include "measure/FusedBlock.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"
#include "measure/PinBuffer.h"

namespace {

using quelmar::BlockProcessor;
using quelmar::LevelDetector;
using quelmar::LevelRecord;
using quelmar::PinBuffer;
using quelmar_bench::BenchSignal;
using Signal = BenchSignal::Kind;

int Usage() {
  std::fprintf(stderr,
               "usage: quelmar_calls f64|f32|i32|i16|u8 BLOCK clean|clipped|subnormal CALLS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Usage();
  const BenchSignal::Format* format = nullptr;
  for (const BenchSignal::Format& f : BenchSignal::kFormats) {
    if (std::strcmp(argv[1], f.name) == 0) format = &f;
  }
  bool named = false;
  Signal signal = Signal::kClean;
  for (Signal kind : {Signal::kClean, Signal::kClipped, Signal::kSubnormal}) {
    if (std::strcmp(argv[3], BenchSignal::NameOf(kind)) == 0) {
      signal = kind;
      named = true;
    }
  }
  const int32_t n = std::atoi(argv[2]);
  const long calls = std::atol(argv[4]);
  if (format == nullptr || !named || n <= 0 || calls < 0) return Usage();

  std::vector<unsigned char> in[2], out[2];
  PinBuffer inPin[2], outPin[2];
  const PinBuffer* inputs[2];
  const PinBuffer* outputs[2];
  for (int c = 0; c < 2; ++c) {
    in[c] = BenchSignal::Make(format->flags, signal, static_cast<size_t>(n), c + 1u);
    out[c].assign(in[c].size(), 0);
    inPin[c] = PinBuffer{in[c].data(), format->flags, 0, n, n};
    outPin[c] = PinBuffer{out[c].data(), format->flags, 0, n, n};
    inputs[c] = &inPin[c];
    outputs[c] = &outPin[c];
  }

  // The effect's defaults at 44100 Hz, as the benchmark has them.
  const double fullScale = format->range32 ? 2147483648.0 : 32768.0;
  const double window = 1024.0 / BenchSignal::kRate;
  const double h = 0.3 / window;
  const double k = (h - 1.0) / (h + 1.0);
  LevelDetector detectors[2];
  for (LevelDetector& d : detectors) {
    d.Init(BenchSignal::kRate, window, 1.0 / fullScale, 0.0, k, k, k, LevelDetector::Keeps::kSums);
  }
  LevelRecord levels;
  BlockProcessor processor;
  if (!processor.Allocate(n)) return 1;
  const BlockProcessor::Settings settings{n, format->range32 ? 2147483392.0 : 32767.0, 3};
  for (long i = 0; i < calls; ++i) processor.Process(inputs, outputs, settings, detectors, levels);

  // What was measured, so that the calls cannot be left out, and by which inner loop.
  const quelmar::FusedBlock::Kernel kernel = quelmar::FusedBlock::kernel();
  std::printf("peak %.2f dB, RMS %.2f dB, %d clips, %s loop\n", levels.GetPeakDb(0),
              levels.GetRmsDb(0), levels.GetClipCount(0),
              kernel == quelmar::FusedBlock::Kernel::kAvx512 ? "AVX-512"
              : kernel == quelmar::FusedBlock::Kernel::kAvx2 ? "AVX2"
              : kernel == quelmar::FusedBlock::Kernel::kAvx  ? "AVX"
                                                             : "SSE2");
  return std::memcmp(in[0].data(), out[0].data(), in[0].size()) == 0 ? 0 : 1;
}
