#include "analyzer/MeterSettings.h"

#include "measure/LevelDetector.h"
#include "settings/SettingLimits.h"

namespace analyzer {

namespace {

using quelmar::SettingLimits;

// The host's ranges as the plug-in reads them: full scale 32768 or 2^31 - 256, and the
// largest sample value, where a clip starts, 32767 or full scale itself.
constexpr double kFullScale16 = 32768.0;
constexpr double kLargest16 = 32767.0;
constexpr double kFullScale32 = 2147483392.0;

// A loaded value as the plug-in's setter takes it: NaN keeps what is there.
double Loaded(double current, double loaded, double (*limit)(double) noexcept) {
  return SettingLimits::Takes(current, loaded) ? limit(loaded) : current;
}

}  // namespace

MeterSettings MeterSettings::Resolve(int32_t sampleRate, int range,
                                     const std::optional<quelmar::SavedState>& state,
                                     const MeterOverrides& overrides) {
  MeterSettings s;
  const quelmar::SavedState defaults;
  s.windowSeconds = SettingLimits::DefaultWindowLength(sampleRate);
  const double k = SettingLimits::DefaultCoefficient(s.windowSeconds);
  s.peakRise = 0.0;
  s.peakFall = k;
  s.rmsRise = k;
  s.rmsFall = k;
  s.clipRun = defaults.clipMaxCount;
  for (int i = 0; i < 4; ++i) s.zoneLevels[i] = defaults.levels[i];

  if (state) {
    s.windowSeconds = Loaded(s.windowSeconds, state->windowLength, SettingLimits::WindowLength);
    s.peakRise = Loaded(s.peakRise, state->peakRise, SettingLimits::Coefficient);
    s.peakFall = Loaded(s.peakFall, state->peakFall, SettingLimits::Coefficient);
    s.rmsRise = Loaded(s.rmsRise, state->rmsRise, SettingLimits::Coefficient);
    s.rmsFall = Loaded(s.rmsFall, state->rmsFall, SettingLimits::Coefficient);
    s.clipRun = SettingLimits::ClipCount(state->clipMaxCount);
    if (SettingLimits::IsZoneChain(state->levels)) {
      for (int i = 0; i < 4; ++i) s.zoneLevels[i] = state->levels[i];
    } else {
      for (int i = 0; i < 4; ++i) {
        if (SettingLimits::Takes(s.zoneLevels[i], state->levels[i])) {
          s.zoneLevels[i] = SettingLimits::ZoneLevel(s.zoneLevels, i, state->levels[i]);
        }
      }
    }
  }

  if (overrides.windowSeconds) s.windowSeconds = *overrides.windowSeconds;
  if (overrides.peakRise) s.peakRise = *overrides.peakRise;
  if (overrides.peakFall) s.peakFall = *overrides.peakFall;
  if (overrides.rmsRise) s.rmsRise = *overrides.rmsRise;
  if (overrides.rmsFall) s.rmsFall = *overrides.rmsFall;
  if (overrides.clipRun) s.clipRun = *overrides.clipRun;

  s.windowSamples = quelmar::LevelDetector::WindowSamples(sampleRate, s.windowSeconds);
  s.range = range;
  s.fullScale = range == 32 ? kFullScale32 : kFullScale16;
  s.rangeLargest = range == 32 ? kFullScale32 : kLargest16;
  return s;
}

}  // namespace analyzer
