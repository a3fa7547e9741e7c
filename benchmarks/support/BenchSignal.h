#pragma once
// The benchmarks' test signals, written once for both the native benchmark of the audio
// path and the DLL's under Wine, so that their figures are of the same samples.
//
// "clean" is a 997 Hz sine at half scale with 1 % noise; "clipped" the same sine at 1.5
// times full scale, cut at full scale: 53.5 % of its samples are at full scale, in runs
// of 11 or 12 (three or four clips each at the default run length of 3), the heavily
// clipped audio of the goal table; "subnormal" (for the floating-point formats) noise
// made only of subnormal numbers, which cost a slow assist per operation unless flushed
// to zero. The sine is at the rate the benchmarks run the effect at, kRate.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelmar_bench {

class BenchSignal {
 public:
  enum class Kind { kClean, kClipped, kSubnormal };

  // The host's sample format flags, as a pin record carries them.
  static constexpr uint32_t kFloat64 = 0x02;
  static constexpr uint32_t kFloat32 = 0x20;
  static constexpr uint32_t kInt32 = 0x04;
  static constexpr uint32_t kInt16 = 0x08;
  static constexpr uint32_t kUInt8 = 0x10;

  static constexpr int32_t kRate = 44100;

  // The formats the benchmarks run, in the order their tables list them: 32-bit integers
  // with the host's 32-bit sample range, the others with its 16-bit one.
  struct Format {
    const char* name;
    uint32_t flags;
    bool range32;
  };
  static constexpr Format kFormats[] = {{"f64", kFloat64, false},
                                        {"f32", kFloat32, false},
                                        {"i32", kInt32, true},
                                        {"i16", kInt16, false},
                                        {"u8", kUInt8, false}};

  static const char* NameOf(Kind kind);
  // Bytes per sample of a format.
  static constexpr size_t WidthOf(uint32_t format) {
    return format == kFloat64                       ? 8
           : format == kFloat32 || format == kInt32 ? 4
           : format == kInt16                       ? 2
                                                    : 1;
  }
  static bool IsFloating(uint32_t format) { return format == kFloat64 || format == kFloat32; }

  // count samples of the signal in the format's layout, saturating at its limits; the
  // seed picks the noise, one per channel. Floating-point samples are scaled to ±32768,
  // 32-bit integers to their whole range.
  static std::vector<unsigned char> Make(uint32_t format, Kind kind, size_t count, uint32_t seed);

  // count values as the detector hands them to its logarithm: mean powers plus the
  // silence floor, from -150 dB to 0 dB, with mantissas of every kind.
  static std::vector<double> Powers(size_t count);
};

}  // namespace quelmar_bench
