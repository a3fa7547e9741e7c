#pragma once
// What Process does to the conversion buffer and the clip counters, followed from the
// records alone: the fuzzers run it beside the effect and compare after every block.
// It also keeps the loudest sample ever converted, which no smoothed level may exceed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/PlugIn.h"
#include "measure/PinBuffer.h"

namespace quelmar_fuzz {

class ProcessModel {
 public:
  // Bytes per sample for a record's format flags, in the host's order of testing them;
  // 0 when no known bit is set.
  static size_t SampleWidth(uint32_t format) noexcept;

  // The effect allocated (or failed to allocate) a conversion buffer of requested
  // samples and now reports capacity: none for a count below 1, exactly the count for
  // one that is easily had, and either of the two otherwise.
  void Allocated(int32_t requested, int32_t capacity);
  void Released();
  void Started(double inputScale);
  void Stopped();
  void ResetRequested();

  // One Process call with these inputs (null for none); what reaches the outputs is
  // PinBlock's to check.
  void Process(const quelmar::PinBuffer* const* inputs, int32_t blockLength, double fullScale,
               int32_t clipMaxCount);

  // Clip runs and counts equal the model's; levels are -300 until a block has been
  // measured since Start, and after that finite and between the quietest level a
  // window can give and the loudest sample converted.
  void Compare(const quelmar::PlugIn& effect) const;

  int32_t capacity() const noexcept { return static_cast<int32_t>(buffer_.size()); }

 private:
  void Convert(const quelmar::PinBuffer& in);
  // The magnitude at which the input's samples clip, for the host's full scale.
  static double ClipLevel(const quelmar::PinBuffer* in, double fullScale) noexcept;
  void CountClips(int channel, int32_t length, double level, int32_t clipMaxCount);

  std::vector<double> buffer_;
  int32_t run_[2] = {0, 0};
  int32_t count_[2] = {0, 0};
  bool resetPending_[2] = {false, false};
  bool measured_[2] = {false, false};
  double loudest_ = 0.0;  // largest magnitude ever converted, a broken sample as full scale
  double inputScale_ = 1.0 / 32768.0;
};

}  // namespace quelmar_fuzz
