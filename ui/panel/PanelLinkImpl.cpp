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

}  // namespace quelmar
