#pragma once
// The effect object's hold on its panel: owns the DialogVORK and answers what the
// effect object asks of it at Start, Stop, GetWindow and destruction.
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

  DialogVORK* panel() const noexcept { return panel_; }

 private:
  DialogVORK* panel_;
};

}  // namespace quelmar
