/*
 * Works out the settings one file is measured with, in three layers: the plug-in's defaults for
 * the sample rate, then the saved state, then the overrides, each replacing what the one before
 * set. Values that depend on the result, such as the window in samples, are derived last.
 */
#include "analyzer/MeterSettings.h"

#include "measure/LevelDetector.h"
#include "settings/Defaults.h"
#include "settings/SampleRange.h"
#include "settings/SettingLimits.h"

namespace analyzer {

namespace {

using quelmar::Defaults;
using quelmar::SettingLimits;

// A loaded value as the plug-in's setter takes it: NaN keeps what is there.
double Loaded(double current, double loaded, double (*limit)(double) noexcept) {
  // The limit is applied only to a value that is taken; a refused one leaves the default standing.
  return SettingLimits::Takes(current, loaded) ? limit(loaded) : current;
}

}  // namespace

MeterSettings MeterSettings::Resolve(int32_t sampleRate, int range,
                                     const std::optional<quelmar::SavedState>& state,
                                     const MeterOverrides& overrides) {
  MeterSettings s;
  s.windowSeconds = SettingLimits::DefaultWindowLength(sampleRate);
  // Derived from the default window only: a window length from the state or the overrides does not
  // change the coefficients.
  const double k = SettingLimits::DefaultCoefficient(s.windowSeconds);
  s.peakRise = Defaults::kPeakRise;
  s.peakFall = k;
  s.rmsRise = k;
  s.rmsFall = k;
  s.clipRun = Defaults::kClipMaxCount;
  for (int i = 0; i < quelmar::kZoneLevelCount; ++i) {
    s.zoneLevels[i] = Defaults::kDisplay.levels[i];
  }

  if (state) {
    s.windowSeconds = Loaded(s.windowSeconds, state->windowLength, SettingLimits::WindowLength);
    s.peakRise = Loaded(s.peakRise, state->peakRise, SettingLimits::Coefficient);
    s.peakFall = Loaded(s.peakFall, state->peakFall, SettingLimits::Coefficient);
    s.rmsRise = Loaded(s.rmsRise, state->rmsRise, SettingLimits::Coefficient);
    s.rmsFall = Loaded(s.rmsFall, state->rmsFall, SettingLimits::Coefficient);
    s.clipRun = SettingLimits::ClipCount(state->clipMaxCount);
    // A valid chain is copied whole. Otherwise the levels go in one by one, each limited against
    // the array as it stands by then, so the order of the loop affects the result.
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

  // Overrides are not limited here, so they must arrive in range.
  if (overrides.windowSeconds) s.windowSeconds = *overrides.windowSeconds;
  if (overrides.peakRise) s.peakRise = *overrides.peakRise;
  if (overrides.peakFall) s.peakFall = *overrides.peakFall;
  if (overrides.rmsRise) s.rmsRise = *overrides.rmsRise;
  if (overrides.rmsFall) s.rmsFall = *overrides.rmsFall;
  if (overrides.clipRun) s.clipRun = *overrides.clipRun;

  // Must follow the overrides, which may still change the window length.
  s.windowSamples = quelmar::LevelDetector::WindowSamples(sampleRate, s.windowSeconds);
  s.range = range;
  // Any range other than 32 is measured as 16-bit.
  const quelmar::SampleRange& sampleRange =
      range == 32 ? quelmar::kRange32Bit : quelmar::kRange16Bit;
  s.fullScale = sampleRange.fullScale;
  s.rangeLargest = sampleRange.largest;
  return s;
}

}  // namespace analyzer
