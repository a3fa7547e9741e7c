#include "ui/panel/PanelLinkImpl.h"

namespace quelmar {

PanelLinkImpl::~PanelLinkImpl() { delete panel_; }

void* PanelLinkImpl::Window() const noexcept { return panel_->hwnd(); }

void PanelLinkImpl::PrepareBars(double floorLevel) noexcept {
  for (MeterBar* bar : panel_->bars) {
    if (bar != nullptr) bar->PrepareForStart(floorLevel);
  }
}

void PanelLinkImpl::StartRefreshTimer() noexcept {
  // No timer procedure: the ticks reach the panel's OnTimer.
  SetTimer(panel_->hwnd(), kRefreshTimerId, kRefreshMs, nullptr);
}

void PanelLinkImpl::StopRefreshTimer() noexcept { KillTimer(panel_->hwnd(), kRefreshTimerId); }

void PanelLinkImpl::RefreshMeters() noexcept { panel_->RefreshMeters(); }

void PanelLinkImpl::SetLive(bool live) noexcept {
  for (MeterBar* bar : panel_->bars) {
    if (bar != nullptr) bar->SetLive(live);
  }
}

DisplaySettings PanelLinkImpl::GetDisplaySettings() const noexcept {
  return DisplaySettings{{panel_->maxLevel, panel_->alarmLevel, panel_->warningLevel,
                          panel_->minLevel},
                         panel_->meterType,
                         panel_->view,
                         panel_->maxStylePeak,
                         panel_->maxStyleRms};
}

void PanelLinkImpl::ApplyZoneLevel(int index, double level) noexcept {
  panel_->ApplyZoneLevel(index, level);
}

void PanelLinkImpl::SetZoneLevels(const double (&levels)[4]) noexcept {
  panel_->SetZoneLevels(levels);
}

void PanelLinkImpl::ApplyMeterType(int32_t type) noexcept { panel_->ApplyMeterType(type, true); }

void PanelLinkImpl::ApplyView(int32_t view) noexcept { panel_->ApplyView(view, true); }

void PanelLinkImpl::ApplyPeakMaxStyle(int32_t style) noexcept {
  panel_->ApplyPeakMaxStyle(style, true);
}

void PanelLinkImpl::ApplyRmsMaxStyle(int32_t style) noexcept {
  panel_->ApplyRmsMaxStyle(style, true);
}

void PanelLinkImpl::ShowMeasurement(MeasurementField field, double value) noexcept {
  EditSlot* edit = nullptr;
  switch (field) {
    case MeasurementField::kWindowLength: edit = &panel_->winLengthEdit; break;
    case MeasurementField::kClipMaxCount: edit = &panel_->clipCountEdit; break;
    case MeasurementField::kPeakRise: edit = &panel_->peakRiseEdit; break;
    case MeasurementField::kPeakFall: edit = &panel_->peakFallEdit; break;
    case MeasurementField::kRmsRise: edit = &panel_->rmsRiseEdit; break;
    case MeasurementField::kRmsFall: edit = &panel_->rmsFallEdit; break;
  }
  if (edit != nullptr && edit->control != nullptr) edit->control->SetValue(value);
}

}  // namespace quelmar
