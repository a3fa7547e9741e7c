/*
 * Predicts, from the pin records alone, the conversion buffer, clip runs, clip counts and level
 * bounds that the effect should show. Allocated sizes the buffer, Started zeroes the counters,
 * Process converts and counts, and Compare holds the effect's record against the result. Both
 * channels share the one buffer, and channel 0 is counted before channel 1 overwrites it, so the
 * order inside Process is part of the prediction.
 */
#include "ProcessModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "EffectChecks.h"

namespace quelmar_fuzz {

namespace {

// Allocations this small cannot fail on the machines the fuzzers run on.
constexpr int32_t kSurelyAllocated = 1 << 20;

int32_t NonNegative(int32_t n) { return n > 0 ? n : 0; }

template <typename Sample>
double SampleAt(const void* samples, size_t i) {
  // Copied out with memcpy because the pointer is to raw bytes: a cast to Sample* would depend on
  // their alignment.
  Sample s;
  std::memcpy(&s, static_cast<const uint8_t*>(samples) + i * sizeof(Sample), sizeof s);
  return static_cast<double>(s);
}

}  // namespace

size_t ProcessModel::SampleWidth(uint32_t format) noexcept {
  // The first match decides, so 0x18 gives 2 and not 1. Convert tests in the same order and must
  // keep doing so.
  if (format & (0x02u | 0x40u)) return 8;
  if (format & (0x20u | 0x04u)) return 4;
  if (format & 0x08u) return 2;
  if (format & 0x10u) return 1;
  return 0;
}

void ProcessModel::Allocated(int32_t requested, int32_t capacity) {
  if (requested < 1) {
    EffectChecks::Require(capacity == 0, "no conversion buffer for a count below 1");
  } else if (requested <= kSurelyAllocated) {
    EffectChecks::Require(capacity == requested, "conversion buffer of the count asked for");
  } else {
    EffectChecks::Require(capacity == 0 || capacity == requested,
                          "a large conversion buffer is had whole or not at all");
  }
  // Assign overwrites old contents too, so a new buffer starts at zero even when its size is
  // unchanged.
  buffer_.assign(static_cast<size_t>(capacity), 0.0);
}

void ProcessModel::Released() { buffer_.clear(); }

void ProcessModel::Started(double inputScale) {
  // loudest_ is not cleared here, so the upper bound in Compare never tightens over the model's
  // life.
  inputScale_ = inputScale;
  for (int c = 0; c < 2; ++c) {
    run_[c] = 0;
    count_[c] = 0;
    measured_[c] = false;
  }
}

void ProcessModel::Stopped() {
  buffer_.clear();
  for (bool& m : measured_) m = false;  // the clip counts stay
}

void ProcessModel::ResetRequested() {
  for (int c = 0; c < 2; ++c) {
    count_[c] = 0;
    resetPending_[c] = true;  // the run is dropped when the next block is counted
  }
}

void ProcessModel::Convert(const quelmar::PinBuffer& in) {
  const size_t width = SampleWidth(in.format);
  if (width == 0) return;  // the buffer keeps what it held
  // A count of -5 converts nothing, and 100 samples into a buffer of 64 convert 64. Places from k
  // on keep their older values.
  const size_t k = std::min(static_cast<size_t>(NonNegative(in.count)), buffer_.size());
  for (size_t i = 0; i < k; ++i) {
    double v = 0.0;
    if (in.samples != nullptr) {
      if (in.format & (0x02u | 0x40u)) {
        v = SampleAt<double>(in.samples, i);
      } else if (in.format & 0x20u) {
        v = SampleAt<float>(in.samples, i);
      } else if (in.format & 0x04u) {
        v = SampleAt<int32_t>(in.samples, i);
      } else if (in.format & 0x08u) {
        v = SampleAt<int16_t>(in.samples, i);
      } else {
        // Byte 255 becomes 32512, and byte 0 becomes -32768.
        v = (SampleAt<uint8_t>(in.samples, i) - 128.0) * 256.0;  // around the middle
      }
    }
    // The buffer keeps a NaN or infinity as it is, since CountClips must see it; loudest_ alone
    // takes the substitute.
    buffer_[i] = v;
    // A broken sample is measured as full scale.
    loudest_ = std::max(loudest_, std::isfinite(v) ? std::fabs(v) : 1.0 / inputScale_);
  }
}

double ProcessModel::ClipLevel(const quelmar::PinBuffer* in, double fullScale) noexcept {
  // The largest value of the host's range: 16-bit samples end at 32767.
  const double range = fullScale == 32768.0 ? 32767.0 : fullScale;
  const uint32_t format = in != nullptr ? in->format : 0u;
  if (format & (0x02u | 0x40u | 0x20u)) return range;
  if (format & 0x04u) return std::min(range, 2147483647.0);
  if (format & 0x08u) return std::min(range, 32767.0);
  // That is 32512, the value of byte 255; byte 1 gives -32512 and so clips as well.
  if (format & 0x10u) return std::min(range, 127.0 * 256.0);
  return range;  // the buffer's doubles measured again
}

void ProcessModel::CountClips(int channel, int32_t length, double level, int32_t clipMaxCount) {
  // A pending reset is used up even by a block of length 0.
  if (resetPending_[channel]) {
    resetPending_[channel] = false;
    run_[channel] = 0;
  }
  for (int32_t i = 0; i < length; ++i) {
    // Either polarity, and broken samples too.
    if (!(std::fabs(buffer_[static_cast<size_t>(i)]) < level)) {
      // With clipMaxCount 3, six clipped samples in a row make two clips and leave a run of 0.
      if (++run_[channel] >= clipMaxCount) {
        ++count_[channel];
        run_[channel] = 0;
      }
    } else {
      run_[channel] = 0;
    }
  }
}

void ProcessModel::Process(const quelmar::PinBuffer* const* inputs, int32_t blockLength,
                           double fullScale, int32_t clipMaxCount) {
  if (inputs == nullptr) return;
  const int32_t measured = std::min(NonNegative(blockLength), capacity());
  for (int c = 0; c < 2; ++c) {
    // Without a record the channel measures what the buffer holds, which for channel 1 can be
    // channel 0's block.
    if (inputs[c] != nullptr) Convert(*inputs[c]);
    if (buffer_.empty()) continue;
    // Set even when no sample is measured, after which Compare expects a finite level.
    measured_[c] = true;
    CountClips(c, measured, ClipLevel(inputs[c], fullScale), clipMaxCount);
  }
}

void ProcessModel::Compare(const quelmar::PlugIn& effect) const {
  const quelmar::LevelRecord& levels = effect.levels();
  // The detectors start from one quantisation step; a silent window reads -150 dB.
  const double start = 20.0 * std::log10(inputScale_);
  // At a scale of 1/32768 start is about -90.3 dB, so -150 is the lower one.
  const double low = std::min(start, -150.0);
  const double scaled = loudest_ * inputScale_;
  const double high = std::max(start, 10.0 * std::log10(scaled * scaled + 1e-15));
  const double slack = 1e-9 * std::max(1.0, std::fabs(high));
  for (int c = 0; c < 2; ++c) {
    EffectChecks::Require(levels.clip[c].count.load() == count_[c], "clip count as counted");
    EffectChecks::Require(levels.clip[c].run.load() == run_[c], "clip run as counted");
    const double levelPair[2] = {levels.GetPeakDb(c), levels.GetRmsDb(c)};
    for (double level : levelPair) {
      if (!measured_[c]) {
        EffectChecks::Require(level == -300.0, "-300 dB while nothing is measured");
        continue;
      }
      EffectChecks::Require(std::isfinite(level), "a measured level is finite");
      EffectChecks::Require(level >= low - 1e-9, "a level below the quietest window");
      EffectChecks::Require(level <= high + slack, "a level above the loudest sample");
    }
  }
}

}  // namespace quelmar_fuzz
