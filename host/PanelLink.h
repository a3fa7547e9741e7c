#pragma once
// What the effect object needs of its panel window: the one seam between the host
// boundary and the display. The effect object owns its PanelLink and calls it only on
// the thread that owns the panel window (construction, Start, Stop, destruction).
#include <cstdint>

namespace quelmar {

class PlugIn;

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
};

// Builds the effect's panel, hidden, owned by parentWindow; null when there is none.
PanelLink* CreatePanel(PlugIn& effect, void* parentWindow) noexcept;

}  // namespace quelmar
