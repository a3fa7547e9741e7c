#pragma once
// What the effect object needs of its panel window: the one seam between the host
// boundary and the display. The effect object owns its PanelLink.
//
// Threads: the host may call the effect object from any thread, so every operation
// here may come from a thread other than the one that owns the panel window. Such a
// call never waits for the panel's thread: what the windows must do is queued and
// carried out, in order, when that thread next pumps its messages. On the panel's own
// thread each operation takes effect at once, as before anything is queued.
#include <cstdint>

#include "settings/DisplaySettings.h"

namespace quelmar {

class PlugIn;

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

  // The saved-state loader's view of the display settings: from another thread, what
  // the panel will show once it has carried out what is queued. Each Apply limits the
  // value itself, changes nothing when it equals the stored one, and selects the
  // matching combo item.
  virtual DisplaySettings GetDisplaySettings() const noexcept = 0;
  virtual void ApplyZoneLevel(int index, double level) noexcept = 0;
  // Four levels that form a chain (SettingLimits::IsZoneChain), taken as they are
  // whatever levels are in place: each that differs is stored and shown, and the bars'
  // zones and the scale follow once.
  virtual void SetZoneLevels(const double (&levels)[kZoneLevelCount]) noexcept = 0;
  virtual void ApplyMeterType(int32_t type) noexcept = 0;
  virtual void ApplyView(int32_t view) noexcept = 0;
  virtual void ApplyPeakMaxStyle(int32_t style) noexcept = 0;
  virtual void ApplyRmsMaxStyle(int32_t style) noexcept = 0;
  // Shows a measurement setting's stored value in its edit.
  virtual void ShowMeasurement(MeasurementField field, double value) noexcept = 0;

  // Whether the calling thread is another than the panel window's.
  virtual bool CalledFromElsewhere() const noexcept { return false; }
  // From another thread: queues the panel's destruction on its own thread, which then
  // calls finish(context); false when it cannot be queued and must happen at once.
  virtual bool DestroyOnOwnThread(void (*finish)(void*), void* context) noexcept {
    (void)finish;
    (void)context;
    return false;
  }
};

// Builds the effect's panel, hidden, owned by parentWindow; null when there is none.
// Whoever creates the effect hands it one: the DLL its real panel, a test its own.
using PanelFactory = PanelLink* (*)(PlugIn& effect, void* parentWindow) noexcept;

}  // namespace quelmar
