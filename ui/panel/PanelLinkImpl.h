#pragma once
// The effect object's hold on its panel: owns the DialogVORK and answers what the
// effect object asks of it at Start, Stop, GetWindow, the saved state and destruction.
//
// Threads: the thread that owns the panel window.
#include "host/PanelLink.h"
#include "ui/panel/DialogVORK.h"

namespace quelmar {

class PanelLinkImpl final : public PanelLink {
 public:
  // Takes ownership of panel, which must not be null.
  explicit PanelLinkImpl(DialogVORK* panel) noexcept : panel_(panel) {}
  ~PanelLinkImpl() override;
  PanelLinkImpl(const PanelLinkImpl&) = delete;
  PanelLinkImpl& operator=(const PanelLinkImpl&) = delete;

  void* Window() const noexcept override;
  void PrepareBars(double floorLevel) noexcept override;
  void StartRefreshTimer() noexcept override;
  void StopRefreshTimer() noexcept override;
  void RefreshMeters() noexcept override;
  void SetLive(bool live) noexcept override;
  DisplaySettings GetDisplaySettings() const noexcept override;
  void ApplyZoneLevel(int index, double level) noexcept override;
  void SetZoneLevels(const double (&levels)[4]) noexcept override;
  void ApplyMeterType(int32_t type) noexcept override;
  void ApplyView(int32_t view) noexcept override;
  void ApplyPeakMaxStyle(int32_t style) noexcept override;
  void ApplyRmsMaxStyle(int32_t style) noexcept override;
  void ShowMeasurement(MeasurementField field, double value) noexcept override;

  DialogVORK* panel() const noexcept { return panel_; }

 private:
  DialogVORK* panel_;
};

}  // namespace quelmar
