#pragma once
// The meter's settings for one file, as the plug-in would hold them at the file's
// sample rate: its defaults, then a loaded state's values (limited as the plug-in's
// setters limit them), then the options given.
#include <cstdint>
#include <optional>

#include "analyzer/Options.h"
#include "settings/SavedState.h"

namespace analyzer {

struct MeterSettings {
  double windowSeconds = 0.0;
  int32_t windowSamples = 0;
  double peakRise = 0.0;
  double peakFall = 0.0;
  double rmsRise = 0.0;
  double rmsFall = 0.0;
  int32_t clipRun = 0;
  int range = 16;
  double fullScale = 0.0;     // the sample value of 0 dBFS in the range
  double rangeLargest = 0.0;  // where a sample clips
  double zoneLevels[4] = {};  // max, alarm, warning, min: the plot's zones

  static MeterSettings Resolve(int32_t sampleRate, int range,
                               const std::optional<quelmar::SavedState>& state,
                               const MeterOverrides& overrides);
};

}  // namespace analyzer
