#pragma once
// Block processing: passes both channels through, keeps the last block's samples in the
// conversion buffer, runs each channel's detector and counts clips. Process runs with every
// floating-point exception masked and subnormals flushed to zero (MaskedFloatScope).
//
// Threads: Allocate and Release run on the panel's thread while the host is not
// processing (Start, Stop, between the reconfigure notices); Process runs on the
// processing thread and allocates, locks and waits for nothing.
#include <cstdint>

#include "measure/FusedBlock.h"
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

  // Replaces the conversion buffer with one that holds `samples` samples, all 0.0. Returns false,
  // leaving no buffer, when it cannot be had; without a buffer Process only passes the
  // audio through.
  bool Allocate(int32_t samples) noexcept;
  void Release() noexcept;
  int32_t capacity() const noexcept { return capacity_; }
  bool hasBuffer() const noexcept { return doubles_ != nullptr; }
  // Sample index (below capacity) of the conversion buffer as it is measured: a block's
  // samples widened to doubles, 8-bit ones around their middle. The buffer keeps the
  // latest block's bytes as they came and widens them where they are read; only what
  // an older, longer block leaves beyond it is kept as doubles.
  double BufferedSample(int32_t index) const noexcept;

  struct Settings {
    int32_t blockLength;   // samples measured per call and channel
    double rangeLargest;   // largest sample value of the host's range: 32767 or 2147483392
    int32_t clipMaxCount;  // run length that counts as one clip
  };

  // The magnitude at or above which a sample of this kind counts towards a clip: the
  // largest value the format carries in the host's range. Doubles already in the buffer
  // (a pin without a format) are taken as floating point.
  static double ClipLevel(SampleKind kind, double rangeLargest) noexcept;

  // inputs and outputs are the host's two pin records each, index 0 the left channel.
  // One fused pass per stretch of samples; the detectors are fed through Take.
  void Process(const PinBuffer* const* inputs, const PinBuffer* const* outputs,
               const Settings& settings, LevelDetector (&detectors)[2],
               LevelRecord& levels) noexcept;

  // The same, pass by pass with the element-wise operations, the detectors fed through
  // Run: the reference that Process is held to. Clip counts are equal, levels within
  // rounding. A detector is driven by one of the two only.
  void ProcessReference(const PinBuffer* const* inputs, const PinBuffer* const* outputs,
                        const Settings& settings, LevelDetector (&detectors)[2],
                        LevelRecord& levels) noexcept;

 private:
  // Copies the input to the output and widens it into the doubles. Returns false when
  // the record names no known format.
  bool Convert(const PinBuffer& in, const PinBuffer* out) noexcept;
  // Before samples [0, count) are replaced: the kept bytes beyond them are widened into
  // the doubles, as the bytes of a new block overwrite them.
  void KeepTail(int32_t count) noexcept;
  void CountClips(int channel, int32_t length, double level, const Settings& settings,
                  LevelRecord& levels) const noexcept;

  // One channel's input on its way through the fast path.
  struct Stretch {
    SampleKind kind;
    const unsigned char* from;  // the input's samples
    unsigned char* to;          // the output's, when they are copied in the same pass
    unsigned char* keep;        // the kept bytes, when the block's samples stay there
    int32_t copied;             // samples [0, copied) are copied to `to`
  };

  // The usual block, in one go: both channels of one format and length, the length
  // measured, each output apart from its input, the same block or none. Returns false,
  // having done nothing, for any other; ProcessChannel takes those.
  bool ProcessAlike(const PinBuffer* const* inputs, const PinBuffer* const* outputs,
                    int32_t measured, const Settings& settings, LevelDetector (&detectors)[2],
                    LevelRecord& levels) noexcept;
  // Samples of an input record that go into the buffer.
  int32_t ConvertedCount(const PinBuffer* in) const noexcept;
  // kind is in's (kNone for no input), which Process has read for the clip level.
  // Samples [0, overwritten) are replaced by the other channel later in the call.
  void ProcessChannel(SampleKind kind, const PinBuffer* in, const PinBuffer* out, int32_t measured,
                      int32_t overwritten, LevelDetector& detector,
                      FusedBlock::Clips& clips) noexcept;
  // Samples [0, end) of the input, copied, kept and measured on the way.
  void ConvertRange(const Stretch& stretch, int32_t end, LevelDetector& detector,
                    FusedBlock::Clips& clips) noexcept;
  // Samples [begin, end) of the buffer, measured where they are.
  void MeasureBuffer(int32_t begin, int32_t end, LevelDetector& detector,
                     FusedBlock::Clips& clips) const noexcept;

  double* storage_ = nullptr;  // what was allocated; doubles_ lies inside it
  // Sample i of the buffer is kept_'s as rawKind_ below rawCount_, doubles_[i] from there;
  // kept_ is the same room as doubles_, from its start.
  double* doubles_ = nullptr;
  unsigned char* kept_ = nullptr;
  SampleKind rawKind_ = SampleKind::kNone;
  int32_t rawCount_ = 0;
  int32_t capacity_ = 0;
};

}  // namespace quelmar
