#pragma once
// The whole set of settings as the host keeps it: eleven chunks, 92 bytes in all, each
// value little-endian (IEEE 754 doubles, 32-bit two's complement integers).
//
//   chunk  bytes  content
//   0      32     maxLevel, alarmLevel, warningLevel, minLevel
//   1-4    4      meterType, view, maxStylePeak, maxStyleRms
//   5      8      windowLength
//   6      4      clipMaxCount
//   7-10   8      peakRise, peakFall, rmsRise, rmsFall
//
// The byte order is written out, so the bytes are the same on every machine.
#include <array>
#include <cstdint>

#include "settings/Defaults.h"
#include "settings/SettingLimits.h"

namespace quelmar {

class SavedState {
 public:
  static constexpr int kChunkCount = 11;
  static constexpr int32_t kTotalBytes = 92;
  static constexpr int32_t kLargestChunk = 32;

  // The chunks in their order.
  enum Chunk : int {
    kLevels = 0,
    kMeterType,
    kView,
    kMaxStylePeak,
    kMaxStyleRms,
    kWindowLength,
    kClipMaxCount,
    kPeakRise,
    kPeakFall,
    kRmsRise,
    kRmsFall,
  };

  // An effect's defaults where the host names no sample rate.
  double levels[kZoneLevelCount] = {Defaults::kMaxLevel, Defaults::kAlarmLevel,
                                    Defaults::kWarningLevel,
                                    Defaults::kMinLevel};  // by ZoneLevelIndex
  int32_t meterType = Defaults::kDisplay.meterType;
  int32_t view = Defaults::kDisplay.view;
  int32_t maxStylePeak = Defaults::kDisplay.maxStylePeak;
  int32_t maxStyleRms = Defaults::kDisplay.maxStyleRms;
  double windowLength = Defaults::kWindowLengthWithoutRate;
  int32_t clipMaxCount = Defaults::kClipMaxCount;
  double peakRise = Defaults::kPeakRise;
  double peakFall = SettingLimits::DefaultCoefficient(Defaults::kWindowLengthWithoutRate);
  double rmsRise = peakFall;
  double rmsFall = peakFall;

  // Bytes of a chunk; 0 for a number outside 0 to 10.
  static int32_t ChunkBytes(int chunk) noexcept;
  // Writes the chunk's ChunkBytes(chunk) bytes to out.
  void EncodeChunk(int chunk, uint8_t* out) const noexcept;
  // Reads the chunk's ChunkBytes(chunk) bytes from in into the matching fields.
  void DecodeChunk(int chunk, const uint8_t* in) noexcept;

  // All eleven chunks one after the other.
  std::array<uint8_t, kTotalBytes> Bytes() const noexcept;
  static SavedState FromBytes(const std::array<uint8_t, kTotalBytes>& bytes) noexcept;
};

}  // namespace quelmar
