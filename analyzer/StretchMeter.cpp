#include "analyzer/StretchMeter.h"

#include <algorithm>

#include "analyzer/FileReport.h"
#include "measure/PinBuffer.h"

namespace analyzer {

namespace {

// The longest block handed to Process, within what the plug-in allocates for a block.
constexpr int32_t kMaxBlock = 1 << 16;

}  // namespace

bool StretchMeter::Init() {
  if (!processor_.Allocate(std::min(s_.windowSamples, kMaxBlock))) return false;
  // Keeping sums, the detectors need nothing allocated.
  for (quelmar::LevelDetector& d : detectors_) {
    d.Init(rate_, s_.windowSeconds, 1.0 / s_.fullScale, 0.0, 0.0, 0.0, 0.0,
           quelmar::LevelDetector::Keeps::kSums);
  }
  levels_.SetSilent();
  levels_.ClearClips();
  return true;
}

void StretchMeter::Feed(void* const (&pins)[2], uint32_t format, int64_t frames, int64_t at) {
  const size_t width = quelmar::BytesPerSample(quelmar::KindOf(format));
  for (int64_t done = 0; done < frames;) {
    const int32_t n = static_cast<int32_t>(
        std::min<int64_t>({frames - done, s_.windowSamples - intoWindow_, processor_.capacity()}));
    quelmar::PinBuffer pin[2];
    const quelmar::PinBuffer* inputs[2] = {&pin[0], &pin[1]};
    int32_t runBefore[2];
    int32_t countBefore[2];
    for (int c = 0; c < 2; ++c) {
      pin[c] = quelmar::PinBuffer{
          static_cast<unsigned char*>(pins[c]) + width * static_cast<size_t>(done), format, 0, n,
          n};
      runBefore[c] = levels_.clip[c].run.load();
      countBefore[c] = levels_.GetClipCount(c);
    }
    processor_.Process(inputs, nullptr, {n, s_.rangeLargest, s_.clipRun}, detectors_, levels_);
    for (int c = 0; c < 2; ++c) {
      StretchReport::Channel& r = report_->channel[c];
      // The counter is the plug-in's 32-bit one; its wrap-around difference is exact.
      const uint32_t added =
          static_cast<uint32_t>(levels_.GetClipCount(c)) - static_cast<uint32_t>(countBefore[c]);
      r.clips += added;
      // Clips of the leading run are the join's to place: where they begin depends on
      // the run the stretch before ends with. The sample that ends the leading run
      // starts the rest from a run of 0.
      int32_t from = 0;
      if (leading_[c]) {
        from = locator_.LeadingRun(pin[c], s_.rangeLargest);
        r.leadingRun += from;
        leading_[c] = from == n;
        runBefore[c] = 0;
      }
      if (added > 0 && from < n && r.clipStarts.size() < FileReport::kClipTimesKept) {
        quelmar::PinBuffer rest = pin[c];
        rest.samples =
            static_cast<unsigned char*>(rest.samples) + width * static_cast<size_t>(from);
        rest.count = rest.blockLength = n - from;
        locator_.Locate(rest, runBefore[c], report_->first + at + done + from, s_.rangeLargest,
                        s_.clipRun, FileReport::kClipTimesKept, &r.clipStarts);
      }
    }
    done += n;
    intoWindow_ += n;
    if (intoWindow_ == s_.windowSamples) {
      intoWindow_ = 0;
      StretchReport::Window w;
      w.end = report_->first + at + done;
      for (int c = 0; c < 2; ++c) {
        w.peakDb[c] = detectors_[c].peakDb();
        w.rmsDb[c] = detectors_[c].rmsDb();
        w.clips[c] = report_->channel[c].clips;
      }
      report_->windows.push_back(w);
    }
  }
}

void StretchMeter::Finish() {
  for (int c = 0; c < 2; ++c) report_->channel[c].endRun = levels_.clip[c].run.load();
}

}  // namespace analyzer
