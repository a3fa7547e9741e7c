/*
 * Cuts a file's pin samples into blocks that never cross a window's end, runs them through the
 * plug-in's measurement and gathers clips and smoothed maxima in the report. Init must succeed
 * before the first Feed, and Finish comes once after the last. The position within the window is
 * carried from one Feed to the next, so a window may be spread over several calls.
 */
#include "analyzer/FileMeter.h"

#include <algorithm>
#include <cmath>

#include "measure/PinBuffer.h"

namespace analyzer {

namespace {

// The longest block handed to Process, within what the plug-in allocates for a block.
constexpr int32_t kMaxBlock = 1 << 16;

}  // namespace

bool FileMeter::Init() {
  // A window longer than kMaxBlock is simply fed in several blocks, since Feed also stops at the
  // processor's capacity.
  if (!processor_.Allocate(std::min(s_.windowSamples, kMaxBlock))) return false;
  for (quelmar::LevelDetector& d : detectors_) {
    if (!d.Init(rate_, s_.windowSeconds, 1.0 / s_.fullScale, s_.peakRise, s_.peakFall,
                s_.rmsRise, s_.rmsFall, quelmar::LevelDetector::Keeps::kSums)) {
      return false;
    }
  }
  levels_.SetSilent();
  levels_.ClearClips();
  for (int c = 0; c < 2; ++c) {
    // Below any level, so the first completed window always replaces it.
    peakMax_[c] = -HUGE_VAL;
    rmsMax_[c] = -HUGE_VAL;
  }
  return true;
}

void FileMeter::Feed(void* const (&pins)[2], uint32_t format, int64_t frames, int64_t first) {
  const size_t width = quelmar::BytesPerSample(quelmar::KindOf(format));
  for (int64_t at = 0; at < frames;) {
    // With windows of 2048 samples, 2000 of them already fed and 100 frames given, the blocks are
    // 48 and 52. It is at least 1, because intoWindow_ goes back to 0 as soon as a window is full.
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(
        {frames - at, s_.windowSamples - intoWindow_, processor_.capacity()}));
    quelmar::PinBuffer pin[2];
    const quelmar::PinBuffer* inputs[2] = {&pin[0], &pin[1]};
    int32_t runBefore[2];
    int32_t countBefore[2];
    for (int c = 0; c < 2; ++c) {
      pin[c] = quelmar::PinBuffer{static_cast<unsigned char*>(pins[c]) + width * static_cast<size_t>(at),
                                  format, 0, n, n};
      // Both must be read before Process moves them on: the count to get the block's clips, the
      // run because a clip may have begun in an earlier block.
      runBefore[c] = levels_.clip[c].run.load();
      countBefore[c] = levels_.GetClipCount(c);
    }
    processor_.Process(inputs, nullptr, {n, s_.rangeLargest, s_.clipRun}, detectors_, levels_);
    for (int c = 0; c < 2; ++c) {
      // The counter is the plug-in's 32-bit one; its wrap-around difference is exact.
      const uint32_t added = static_cast<uint32_t>(levels_.GetClipCount(c)) -
                             static_cast<uint32_t>(countBefore[c]);
      report_->channel[c].clips += added;
      if (added > 0 && clipStarts_[c].size() < FileReport::kClipTimesKept) {
        locator_.Locate(pin[c], runBefore[c], first + at, s_.rangeLargest, s_.clipRun,
                        FileReport::kClipTimesKept, &clipStarts_[c]);
      }
    }
    at += n;
    intoWindow_ += n;
    if (intoWindow_ == s_.windowSamples) {
      intoWindow_ = 0;
      CompleteWindow(first + at);
    }
  }
}

// Reached only for full windows, so the levels of an unfinished last window enter neither the
// maxima nor the windows kept, while its clips are still counted.
void FileMeter::CompleteWindow(int64_t end) {
  windowSeen_ = true;
  WindowLevels w;
  w.time = static_cast<double>(end) / rate_;
  for (int c = 0; c < 2; ++c) {
    w.peakDb[c] = detectors_[c].peakDb();
    w.rmsDb[c] = detectors_[c].rmsDb();
    w.clips[c] = report_->channel[c].clips;
    peakMax_[c] = std::max(peakMax_[c], w.peakDb[c]);
    rmsMax_[c] = std::max(rmsMax_[c], w.rmsDb[c]);
  }
  if (keepWindows_) report_->windows.push_back(w);
}

void FileMeter::Finish(int64_t frames) {
  for (int c = 0; c < 2; ++c) {
    ChannelReport& r = report_->channel[c];
    // NaN tells "no window completed" apart from silence, which would otherwise look like the
    // starting value of the maxima.
    r.peakMaxDb = windowSeen_ ? peakMax_[c] : NAN;
    r.rmsMaxDb = windowSeen_ ? rmsMax_[c] : NAN;
    for (int64_t start : clipStarts_[c]) r.clipTimes.push_back(static_cast<double>(start) / rate_);
  }
  report_->frames = frames;
  report_->durationSeconds = static_cast<double>(frames) / rate_;
}

}  // namespace analyzer
