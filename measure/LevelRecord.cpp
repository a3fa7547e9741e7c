/*
 * Reads and resets the shared levels with relaxed atomics, so a peak and an RMS read in turn may
 * come from different windows; a channel other than 0 or 1 reads as silence or no clips.
 */
#include "measure/LevelRecord.h"

namespace quelmar {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
bool ValidChannel(int channel) noexcept { return channel == 0 || channel == 1; }
}  // namespace

LevelRecord::LevelRecord() {
  // The level arrays have no initialisers, so this stores their first values.
  SetSilent();
  ClearClips();
}

double LevelRecord::GetPeakDb(int channel) const noexcept {
  return ValidChannel(channel) ? peakDb[channel].load(kRelaxed) : kSilentDb;
}

double LevelRecord::GetRmsDb(int channel) const noexcept {
  return ValidChannel(channel) ? rmsDb[channel].load(kRelaxed) : kSilentDb;
}

int32_t LevelRecord::GetClipCount(int channel) const noexcept {
  return ValidChannel(channel) ? clip[channel].count.load(kRelaxed) : 0;
}

void LevelRecord::SetSilent() noexcept {
  for (int c = 0; c < 2; ++c) Publish(c, kSilentDb, kSilentDb);
}

void LevelRecord::ClearClips() noexcept {
  for (int c = 0; c < 2; ++c) {
    clip[c].run.store(0, kRelaxed);
    clip[c].count.store(0, kRelaxed);
  }
}

void LevelRecord::ResetClipCounts() noexcept {
  for (int c = 0; c < 2; ++c) clip[c].count.store(0, kRelaxed);
  // Counted, not flagged: each channel's TakeRun compares it with its own resetsSeen_, so both
  // channels notice the same request.
  resetRequests_.fetch_add(1, std::memory_order_release);
}

}  // namespace quelmar
