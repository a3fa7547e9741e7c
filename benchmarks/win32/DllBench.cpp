// Process of the 32-bit DLL per channel-sample, through the effect's real table slot,
// beside two copies of the same bytes in the same run, the C run-time's memcpy and the
// fast copy (benchmarks/support/FastCopy.h), timed with QueryPerformanceCounter. Google
// Benchmark is not available for MinGW, so this is a small harness of its own.
//
// For each format (f64, f32, i32, i16, u8), block size (16 to 8192) and signal (clean,
// clipped, subnormal for the floating-point formats) it loads one effect with that block
// length through the library's exports, starts it, and times batches of Process calls;
// each figure is the fastest of several batches, in nanoseconds per channel-sample, with
// its ratio to each copy. The signals are the native benchmark's
// (benchmarks/support/BenchSignal.h). Then Log10::Of per call as this build compiles it
// (the DLL links the same library, measure/, but does not export it), and last the goal
// table (benchmarks/support/GoalTable.h) from this run's figures.
//
// With --against OTHER.dll it compares the two builds instead, call by call in turn
// (Compare below): for a change's effect, which separate runs blur.
//
// Usage: dllbench.exe [path to quelmar.dll] [--quick] [--against OTHER.dll]
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <xmmintrin.h>

#include "benchmarks/support/BenchSignal.h"
#include "benchmarks/support/FastCopy.h"
#include "benchmarks/support/GoalTable.h"
#include "measure/Log10.h"
#include "refhost/EffectLibrary.h"
#include "refhost/HostAbi.h"
#include "refhost/HostSession.h"

namespace {

using refhost::abi::PinBuffer;

using quelmar_bench::BenchSignal;
using quelmar_bench::FastCopy;
using quelmar_bench::GoalTable;
using Signal = BenchSignal::Kind;

constexpr int32_t kRate = BenchSignal::kRate;

using Format = BenchSignal::Format;

// The signals are written with the flags the host's own declarations give.
static_assert(refhost::abi::kFormatFloat64 == BenchSignal::kFloat64 &&
              refhost::abi::kFormatFloat32 == BenchSignal::kFloat32 &&
              refhost::abi::kFormatInt32 == BenchSignal::kInt32 &&
              refhost::abi::kFormatInt16 == BenchSignal::kInt16 &&
              refhost::abi::kFormatUInt8 == BenchSignal::kUInt8);

double Now() {
  static const double period = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1e9 / static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) * period;
}

// The fastest of `batches` batches of calls, in nanoseconds per call; each batch lasts
// about `batchNs`.
template <typename Call>
double Fastest(Call call, int batches, double batchNs) {
  int perBatch = 1;
  for (;;) {
    const double t0 = Now();
    for (int i = 0; i < perBatch; ++i) call();
    if (Now() - t0 >= batchNs / 4 || perBatch >= (1 << 24)) break;
    perBatch *= 2;
  }
  perBatch *= 4;
  double best = std::numeric_limits<double>::infinity();
  for (int b = 0; b < batches; ++b) {
    const double t0 = Now();
    for (int i = 0; i < perBatch; ++i) call();
    best = std::min(best, (Now() - t0) / perBatch);
  }
  return best;
}

// Both channels' input and output blocks at the same places relative to each other in
// every run, whatever the heap has been through: each on a cache line, and each a
// quarter of a page off the others, so that no store of one stream lands on the same
// place within a page as a load of another soon after (which the processor takes for a
// hazard and waits on). Left to the heap, where they land differed with the library
// loaded before, and moved the copies' times by half.
struct Blocks {
  std::vector<unsigned char> storage;
  unsigned char* in[2];
  unsigned char* out[2];
  size_t bytes;
};

Blocks Place(const std::vector<unsigned char> (&in)[2]) {
  Blocks b;
  b.bytes = in[0].size();
  const size_t stride = (b.bytes + 4095) / 4096 * 4096 + 1024;
  b.storage.resize(4 * stride + 64);
  const auto base = (reinterpret_cast<uintptr_t>(b.storage.data()) + 63) & ~uintptr_t{63};
  for (int c = 0; c < 2; ++c) {
    b.in[c] = reinterpret_cast<unsigned char*>(base + c * stride);
    b.out[c] = reinterpret_cast<unsigned char*>(base + (2 + c) * stride);
    std::memcpy(b.in[c], in[c].data(), b.bytes);
  }
  return b;
}

bool CopiedRight(const Blocks& b) {
  return std::memcmp(b.in[0], b.out[0], b.bytes) == 0 &&
         std::memcmp(b.in[1], b.out[1], b.bytes) == 0;
}

// Nanoseconds per call, over both channels.
struct Result {
  double process;
  bool mxcsrKept;  // the SSE control word is the same before and after
};

Result Measure(const refhost::EffectLibrary& library, const Format& f, int32_t n, Signal kind,
               int batches, double batchNs) {
  refhost::HostConfig config;
  config.blockLength = n;
  config.sampleRate = kRate;
  config.sampleRange = f.range32 ? refhost::abi::kRange32 : refhost::abi::kRange16;
  refhost::HostSession session(library, config);
  Result r{0.0, false};
  if (!session.Load()) return r;
  session.effect().Start();

  const size_t count = static_cast<size_t>(n);
  std::vector<unsigned char> in[2] = {BenchSignal::Make(f.flags, kind, count, 1u),
                                      BenchSignal::Make(f.flags, kind, count, 2u)};
  Blocks blocks = Place(in);
  PinBuffer inPin[2];
  PinBuffer outPin[2];
  PinBuffer* inputs[2];
  PinBuffer* outputs[2];
  for (int c = 0; c < 2; ++c) {
    inPin[c] = PinBuffer{blocks.in[c], f.flags, 0, {0, 0, 0}, n, n};
    outPin[c] = PinBuffer{blocks.out[c], f.flags, 0, {0, 0, 0}, n, n};
    inputs[c] = &inPin[c];
    outputs[c] = &outPin[c];
  }
  refhost::abi::Effect* effect = session.effect().get();
  const auto process = effect->table->process;  // the slot itself, no host bookkeeping

  const unsigned before = _mm_getcsr();
  r.process = Fastest([&] { process(effect, inputs, outputs, 0); }, batches, batchNs);
  r.mxcsrKept = _mm_getcsr() == before;

  session.effect().Stop();
  session.Unload();
  return r;
}

using CopyFn = void (*)(void* out, const void* in, size_t bytes);

void LibraryCopy(void* out, const void* in, size_t bytes) { std::memcpy(out, in, bytes); }

// One copy of both channels' bytes, in nanoseconds, or a negative figure when what came
// out is not what went in, so that a copy that moved the wrong bytes cannot pass for a
// fast one.
double MeasureCopy(CopyFn copy, const Format& f, int32_t n, int batches, double batchNs) {
  const size_t count = static_cast<size_t>(n);
  std::vector<unsigned char> in[2] = {BenchSignal::Make(f.flags, Signal::kClean, count, 1u),
                                      BenchSignal::Make(f.flags, Signal::kClean, count, 2u)};
  const size_t bytes = in[0].size();
  Blocks blocks = Place(in);
  const double ns = Fastest(
      [&] {
        for (int c = 0; c < 2; ++c) {
          copy(blocks.out[c], blocks.in[c], bytes);
          asm volatile("" : : "r"(blocks.out[c]) : "memory");
        }
      },
      batches, batchNs);
  return CopiedRight(blocks) ? ns : -1.0;
}

// Log10::Of per call over the values the detector hands it; the calls are independent
// of each other, as the detector's two per window are.
double MeasureLog10(int batches, double batchNs) {
  const std::vector<double> values = BenchSignal::Powers(256);
  double sum = 0.0;
  const double perPass = Fastest(
      [&] {
        for (double x : values) sum += quelmar::Log10::Of(x);
        asm volatile("" : "+m"(sum));
      },
      batches, batchNs);
  return perPass / static_cast<double>(values.size());
}

// Log10::OfTwo per pair of the same values, as a completed window hands them over.
double MeasureLog10Two(int batches, double batchNs) {
  const std::vector<double> values = BenchSignal::Powers(256);
  double sum = 0.0;
  const double perPass = Fastest(
      [&] {
        for (size_t i = 0; i + 1 < values.size(); i += 2) {
          const quelmar::Log10::Two two = quelmar::Log10::OfTwo(values[i], values[i + 1]);
          sum += two.first + two.second;
        }
        asm volatile("" : "+m"(sum));
      },
      batches, batchNs);
  const size_t pairs = values.size() / 2;
  return perPass / static_cast<double>(pairs);
}

// Two builds side by side: the calls the goal table reads, each library in turn, round
// after round, and the fastest call of each. Run one after the other, two builds' figures
// move by a third on a shared machine; taken in turn, both meet the same moments of it,
// and each round's new session puts the effect's own buffers somewhere else.
int Compare(const refhost::EffectLibrary& first, const refhost::EffectLibrary& second, int rounds) {
  const refhost::EffectLibrary* libraries[2] = {&first, &second};
  struct Call {
    const char* format;
    int32_t n;
    Signal kind;
  };
  const Call calls[] = {{"f64", 16, Signal::kClean},     {"f64", 1024, Signal::kClean},
                        {"f64", 1024, Signal::kClipped}, {"f32", 1024, Signal::kClean},
                        {"i32", 1024, Signal::kClean},   {"i16", 1024, Signal::kClean},
                        {"u8", 16, Signal::kClean},      {"u8", 1024, Signal::kClean}};
  constexpr size_t kCalls = sizeof calls / sizeof calls[0];
  double fastest[kCalls][2];
  for (auto& pair : fastest) pair[0] = pair[1] = std::numeric_limits<double>::infinity();
  for (int r = 0; r < rounds; ++r) {
    for (size_t c = 0; c < kCalls; ++c) {
      for (int l = 0; l < 2; ++l) {
        for (const Format& f : BenchSignal::kFormats) {
          if (std::strcmp(f.name, calls[c].format) != 0) continue;
          const Result result = Measure(*libraries[l], f, calls[c].n, calls[c].kind, 3, 2e6);
          fastest[c][l] = std::min(fastest[c][l], result.process);
        }
      }
    }
  }
  std::printf("ns per call, fastest of %d rounds taken in turn\n", rounds);
  std::printf("%-6s %6s %-10s %10s %10s %8s\n", "format", "block", "signal", "first", "second",
              "ratio");
  for (size_t c = 0; c < kCalls; ++c) {
    std::printf("%-6s %6d %-10s %10.1f %10.1f %8.3f\n", calls[c].format,
                static_cast<int>(calls[c].n), BenchSignal::NameOf(calls[c].kind), fastest[c][0],
                fastest[c][1], fastest[c][1] / fastest[c][0]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = "quelmar.dll";
  std::string against;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc) {
      against = argv[++i];
    } else {
      path = argv[i];
    }
  }
  refhost::EffectLibrary library;
  if (!library.Open(path)) {
    std::fprintf(stderr, "dllbench: %s\n", library.error().c_str());
    return 1;
  }
  if (!against.empty()) {
    refhost::EffectLibrary other;
    if (!other.Open(against)) {
      std::fprintf(stderr, "dllbench: %s\n", other.error().c_str());
      return 1;
    }
    return Compare(library, other, quick ? 4 : 16);
  }
  const int batches = quick ? 3 : 9;

  const double batchNs = quick ? 2e6 : 1e7;

  std::printf("fast copy: %s\n\n", FastCopy::NameOf(FastCopy::width()));
  std::printf("ns per channel-sample\n");
  std::printf("%-6s %6s %-10s %12s %12s %12s %9s %11s\n", "format", "block", "signal", "Process",
              "memcpy", "fastcopy", "x memcpy", "x fastcopy");
  GoalTable goals;
  bool mxcsrKept = true;
  bool copiesRight = true;
  for (const Format& f : BenchSignal::kFormats) {
    for (int32_t n : {16, 64, 256, 1024, 4096, 8192}) {
      const std::string block = std::string(f.name) + "/" + std::to_string(n);
      const double memcpyNs = MeasureCopy(&LibraryCopy, f, n, batches, batchNs);
      const double fastNs = MeasureCopy(&FastCopy::Copy, f, n, batches, batchNs);
      copiesRight = copiesRight && memcpyNs > 0 && fastNs > 0;
      goals.Record("fastcopy/" + block, fastNs);
      for (Signal kind : {Signal::kClean, Signal::kClipped, Signal::kSubnormal}) {
        if (kind == Signal::kSubnormal && !BenchSignal::IsFloating(f.flags)) continue;
        const Result r = Measure(library, f, n, kind, batches, batchNs);
        mxcsrKept = mxcsrKept && r.mxcsrKept;
        goals.Record("process/" + block + "/" + BenchSignal::NameOf(kind), r.process);
        const double samples = 2.0 * n;
        std::printf("%-6s %6d %-10s %12.3f %12.3f %12.3f %9.2f %11.2f\n", f.name,
                    static_cast<int>(n), BenchSignal::NameOf(kind), r.process / samples,
                    memcpyNs / samples, fastNs / samples, r.process / memcpyNs, r.process / fastNs);
        std::fflush(stdout);
      }
    }
  }
  std::printf("\nLog10::Of as this build compiles it: %.2f ns a call\n",
              MeasureLog10(batches, batchNs));
  std::printf("Log10::OfTwo as this build compiles it: %.2f ns a pair\n",
              MeasureLog10Two(batches, batchNs));
  goals.Print(stdout);
  std::printf("\nfloating-point control word kept across Process: %s\n", mxcsrKept ? "yes" : "NO");
  if (!copiesRight) std::printf("a copy's output differs from its input: its figures are void\n");
  return mxcsrKept && copiesRight ? 0 : 2;
}
