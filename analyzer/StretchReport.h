#pragma once
// What one stretch of a file gives when it is measured on its own: a long file is cut
// into stretches of whole windows, measured side by side, and joined in order
// (StretchJoin). Everything here is what the stretch says without its predecessors:
// the windows' own levels, unsmoothed, and clips counted from a run of 0.
#include <cstdint>
#include <string>
#include <vector>

namespace analyzer {

struct StretchReport {
  // One completed window: its end frame, its own peak and RMS levels in dB (what a
  // detector reports whose coefficients are all 0) and the clips counted in the stretch
  // up to its end.
  struct Window {
    int64_t end = 0;
    double peakDb[2] = {};
    double rmsDb[2] = {};
    int64_t clips[2] = {};
  };
  struct Channel {
    int64_t clips = 0;
    int32_t endRun = 0;      // the run of clip-level samples it ends with, below a clip
    int64_t leadingRun = 0;  // its first samples that reach the clip level
    // Where clips after the leading run begin, the first FileReport::kClipTimesKept.
    std::vector<int64_t> clipStarts;
  };
  // The sample peak and plain sum of squares of one decoded read, relative to full
  // scale: summed in order by the join, as one reader would have summed them.
  struct Plain {
    double peak[2] = {};
    long double sumSquares[2] = {};
  };

  int64_t first = 0;   // the frame it starts at, the start of a window
  int64_t frames = 0;  // frames decoded
  std::string error;   // empty when it was measured
  std::vector<Window> windows;
  Channel channel[2];
  std::vector<Plain> plain;
};

}  // namespace analyzer
