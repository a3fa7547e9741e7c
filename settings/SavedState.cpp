/*
 * Turns the settings into bytes and back, one numbered chunk at a time or all in a row.
 * EncodeChunk and DecodeChunk are mirror images built on the same four helpers, and ChunkBytes
 * gives the step from one chunk to the next. A change to a chunk's content therefore has to be
 * made in all three switches alike.
 */
#include "settings/SavedState.h"

#include <cstring>

namespace quelmar {

namespace {

// Shifts work on an unsigned copy of the bits, so negative values need no special case: -2 is
// stored as FE FF FF FF.
void PutInt(int32_t value, uint8_t* out) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int32_t GetInt(const uint8_t* in) {
  uint32_t bits = 0;
  // Widened before the shift: a byte of 128 or more, promoted only to int, would run into the sign
  // bit at 24.
  for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(in[i]) << (8 * i);
  int32_t value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void PutDouble(double value, uint8_t* out) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
}

double GetDouble(const uint8_t* in) {
  uint64_t bits = 0;
  // The 64-bit cast is needed because shifts here reach 56, beyond the width of an int.
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(in[i]) << (8 * i);
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// The sizes must add up to kTotalBytes, 32 + 4 * 4 + 8 + 4 + 4 * 8 = 92, since Bytes and FromBytes
// size their arrays by it.
int32_t SavedState::ChunkBytes(int chunk) noexcept {
  switch (chunk) {
    case kLevels:
      return 32;
    case kMeterType:
    case kView:
    case kMaxStylePeak:
    case kMaxStyleRms:
    case kClipMaxCount:
      return 4;
    case kWindowLength:
    case kPeakRise:
    case kPeakFall:
    case kRmsRise:
    case kRmsFall:
      return 8;
    default:
      return 0;
  }
}

void SavedState::EncodeChunk(int chunk, uint8_t* out) const noexcept {
  switch (chunk) {
    case kLevels:
      for (size_t i = 0; i < 4; ++i) PutDouble(levels[i], out + 8 * i);
      return;
    case kMeterType:
      PutInt(meterType, out);
      return;
    case kView:
      PutInt(view, out);
      return;
    case kMaxStylePeak:
      PutInt(maxStylePeak, out);
      return;
    case kMaxStyleRms:
      PutInt(maxStyleRms, out);
      return;
    case kWindowLength:
      PutDouble(windowLength, out);
      return;
    case kClipMaxCount:
      PutInt(clipMaxCount, out);
      return;
    case kPeakRise:
      PutDouble(peakRise, out);
      return;
    case kPeakFall:
      PutDouble(peakFall, out);
      return;
    case kRmsRise:
      PutDouble(rmsRise, out);
      return;
    case kRmsFall:
      PutDouble(rmsFall, out);
      return;
    default:
      return;
  }
}

// Stores whatever the bytes spell, NaN and unlisted choices included; an unknown chunk leaves
// every field alone.
void SavedState::DecodeChunk(int chunk, const uint8_t* in) noexcept {
  switch (chunk) {
    case kLevels:
      for (size_t i = 0; i < 4; ++i) levels[i] = GetDouble(in + 8 * i);
      return;
    case kMeterType:
      meterType = GetInt(in);
      return;
    case kView:
      view = GetInt(in);
      return;
    case kMaxStylePeak:
      maxStylePeak = GetInt(in);
      return;
    case kMaxStyleRms:
      maxStyleRms = GetInt(in);
      return;
    case kWindowLength:
      windowLength = GetDouble(in);
      return;
    case kClipMaxCount:
      clipMaxCount = GetInt(in);
      return;
    case kPeakRise:
      peakRise = GetDouble(in);
      return;
    case kPeakFall:
      peakFall = GetDouble(in);
      return;
    case kRmsRise:
      rmsRise = GetDouble(in);
      return;
    case kRmsFall:
      rmsFall = GetDouble(in);
      return;
    default:
      return;
  }
}

std::array<uint8_t, SavedState::kTotalBytes> SavedState::Bytes() const noexcept {
  std::array<uint8_t, kTotalBytes> bytes{};
  int32_t at = 0;
  for (int c = 0; c < kChunkCount; ++c) {
    EncodeChunk(c, bytes.data() + at);
    // The running sum is the chunk's offset: windowLength starts at 32 + 4 * 4 = 48, clipMaxCount
    // at 56, peakRise at 60.
    at += ChunkBytes(c);
  }
  return bytes;
}

SavedState SavedState::FromBytes(const std::array<uint8_t, kTotalBytes>& bytes) noexcept {
  // Starts from the defaults, which the loop then overwrites chunk by chunk.
  SavedState state;
  int32_t at = 0;
  for (int c = 0; c < kChunkCount; ++c) {
    state.DecodeChunk(c, bytes.data() + at);
    at += ChunkBytes(c);
  }
  return state;
}

}  // namespace quelmar
