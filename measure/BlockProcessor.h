#pragma once
// Block processing: passes both channels through, widens them to doubles, runs each
// channel's detector and counts clips.
//
// Threads: Allocate and Release run on the panel's thread while the host is not
// processing (Start, Stop, between the reconfigure notices); Process runs on the
// processing thread and allocates, locks and waits for nothing.
#include <cstdint>

#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"
#include "measure/PinBuffer.h"

namespace quelmar {

class BlockProcessor {
 public:
  BlockProcessor() = default;
  ~BlockProcessor();
  BlockProcessor(const BlockProcessor&) = delete;
  BlockProcessor& operator=(const BlockProcessor&) = delete;

  // Replaces the conversion buffer with one of samples doubles, all 0.0. Returns false,
  // leaving no buffer, when it cannot be had; without a buffer Process only passes the
  // audio through.
  bool Allocate(int32_t samples) noexcept;
  void Release() noexcept;
  int32_t capacity() const noexcept { return capacity_; }
  const double* buffer() const noexcept { return buffer_; }

  struct Settings {
    int32_t blockLength;    // samples measured per call and channel
    double fullScale;       // sample value at or above which a sample clips
    int32_t clipMaxCount;   // run length that counts as one clip
  };

  // inputs and outputs are the host's two pin records each, index 0 the left channel.
  void Process(const PinBuffer* const* inputs, const PinBuffer* const* outputs,
               const Settings& settings, LevelDetector (&detectors)[2],
               LevelRecord& levels) noexcept;

 private:
  // Copies the input to the output and widens it into the conversion buffer. Returns
  // false when the record names no known format.
  bool Convert(const PinBuffer& in, const PinBuffer* out) noexcept;
  void CountClips(int channel, int32_t length, const Settings& settings,
                  LevelRecord& levels) const noexcept;

  double* buffer_ = nullptr;
  int32_t capacity_ = 0;
};

}  // namespace quelmar
