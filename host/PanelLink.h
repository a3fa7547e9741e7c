#pragma once
// What the effect object needs of its panel window: the one seam between the host
// boundary and the display. The effect object owns its PanelLink and calls it only on
// the thread that owns the panel window (construction, Start, Stop, the saved state,
// destruction).
#include <cstdint>

namespace quelmar {

class PlugIn;

// The panel's display settings as the saved state holds them.
struct DisplaySettings {
  double levels[4];  // max, alarm, warning, min
  int32_t meterType;
  int32_t view;
  int32_t maxStylePeak;
  int32_t maxStyleRms;
};

// The measurement settings that the panel shows in edits of its own.
enum class MeasurementField {
  kWindowLength,
  kClipMaxCount,
  kPeakRise,
  kPeakFall,
  kRmsRise,
  kRmsFall,
};

class PanelLink {
 public:
  virtual ~PanelLink() = default;
  virtual void* Window() const noexcept = 0;
  // Before processing starts: the lowest level the bars show as a number, one
  // quantisation step of the sample range.
  virtual void PrepareBars(double floorLevel) noexcept = 0;
  virtual void StartRefreshTimer() noexcept = 0;
  virtual void StopRefreshTimer() noexcept = 0;
  virtual void RefreshMeters() noexcept = 0;
  virtual void SetLive(bool live) noexcept = 0;

  // The saved-state loader's view of the display settings. Each Apply limits the value
  // itself, changes nothing when it equals the stored one, and selects the matching
  // combo item.
  virtual DisplaySettings GetDisplaySettings() const noexcept = 0;
  virtual void ApplyZoneLevel(int index, double level) noexcept = 0;
  // Four levels that form a chain (SettingLimits::IsZoneChain), taken as they are
  // whatever levels are in place: each that differs is stored and shown, and the bars'
  // zones and the scale follow once.
  virtual void SetZoneLevels(const double (&levels)[4]) noexcept = 0;
  virtual void ApplyMeterType(int32_t type) noexcept = 0;
  virtual void ApplyView(int32_t view) noexcept = 0;
  virtual void ApplyPeakMaxStyle(int32_t style) noexcept = 0;
  virtual void ApplyRmsMaxStyle(int32_t style) noexcept = 0;
  // Shows a measurement setting's stored value in its edit.
  virtual void ShowMeasurement(MeasurementField field, double value) noexcept = 0;
};

// Builds the effect's panel, hidden, owned by parentWindow; null when there is none.
PanelLink* CreatePanel(PlugIn& effect, void* parentWindow) noexcept;

}  // namespace quelmar
