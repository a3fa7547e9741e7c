#pragma once
// The measured levels of both channels: written by the processing thread, read by the
// panel's thread and the host's item queries.
//
// Every field is a lock-free atomic of the field's own size, so that a reader never
// sees a level half old, half new. The clip counters are counted by the processing
// thread only; the panel clears them through ResetClipCounts, which cannot lose
// against an increment (see there).
#include <atomic>
#include <cstdint>

namespace quelmar {

// Marks a level that is not being measured: 20·log10(1e-15).
constexpr double kSilentDb = -300.0;

struct ClipCounter {
  std::atomic<int32_t> run{0};    // consecutive samples at or above full scale so far
  std::atomic<int32_t> count{0};  // clips counted
};

class LevelRecord {
 public:
  LevelRecord();

  double GetPeakDb(int channel) const noexcept;
  double GetRmsDb(int channel) const noexcept;
  int32_t GetClipCount(int channel) const noexcept;

  // Processing thread.
  void Publish(int channel, double peakDb, double rmsDb) noexcept;

  // While nothing is processing (construction, Start, Stop).
  void SetSilent() noexcept;
  void ClearClips() noexcept;

  // Panel's thread, while processing may run. The counts are cleared at once with an
  // atomic store, which orders itself with the processing thread's atomic additions:
  // an increment is either before the reset (and cleared) or after it (and kept). The
  // run of full-scale samples belongs to the processing thread, which drops it at the
  // start of its next block when it sees that a reset was asked for.
  void ResetClipCounts() noexcept;

  // Processing thread: the run to continue with at the start of a block (0 after a
  // reset), and the block's outcome.
  int32_t TakeRun(int channel) noexcept;
  void FinishClips(int channel, int32_t run, int32_t newClips) noexcept;

  // Layout the processing thread and readers share; kept public for tests and readers.
  std::atomic<double> peakDb[2];
  std::atomic<double> rmsDb[2];
  ClipCounter clip[2];

 private:
  std::atomic<uint32_t> resetRequests_{0};
  uint32_t resetsSeen_[2] = {0, 0};  // processing thread only
};

// In the header: the audio path calls these for each channel of every block, and a call
// costs more than what they do.
inline void LevelRecord::Publish(int channel, double peak, double rms) noexcept {
  peakDb[channel].store(peak, std::memory_order_relaxed);
  rmsDb[channel].store(rms, std::memory_order_relaxed);
}

inline int32_t LevelRecord::TakeRun(int channel) noexcept {
  const uint32_t requests = resetRequests_.load(std::memory_order_acquire);
  if (requests != resetsSeen_[channel]) {
    resetsSeen_[channel] = requests;
    clip[channel].run.store(0, std::memory_order_relaxed);
    return 0;
  }
  return clip[channel].run.load(std::memory_order_relaxed);
}

inline void LevelRecord::FinishClips(int channel, int32_t run, int32_t newClips) noexcept {
  clip[channel].run.store(run, std::memory_order_relaxed);
  if (newClips != 0) clip[channel].count.fetch_add(newClips, std::memory_order_relaxed);
}

static_assert(std::atomic<double>::is_always_lock_free, "levels must be lock-free");
static_assert(std::atomic<int32_t>::is_always_lock_free, "clip counters must be lock-free");
static_assert(sizeof(std::atomic<double>) == 8 && sizeof(std::atomic<int32_t>) == 4,
              "atomics keep the fields' sizes");
static_assert(sizeof(ClipCounter) == 8, "run, then count");

}  // namespace quelmar
