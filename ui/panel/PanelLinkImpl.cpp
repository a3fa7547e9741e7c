#include "ui/panel/PanelLinkImpl.h"

#include <new>

namespace quelmar {

PanelLinkImpl::~PanelLinkImpl() {
  // The panel is going: what the queued Updates would show no longer matters, but
  // their memory is ours to free. Another thread's queue is out of reach, and then the
  // window is gone with the thread that owned it.
  bool queued = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued = queued_ > 0;
  }
  MSG message;
  while (queued &&
         PeekMessageA(&message, panel_->hwnd(), MSG_PANEL_UPDATE, MSG_PANEL_UPDATE, PM_REMOVE)) {
    delete reinterpret_cast<Update*>(message.lParam);
  }
  delete panel_;
}

void* PanelLinkImpl::Window() const noexcept { return panel_->hwnd(); }

bool PanelLinkImpl::CalledFromElsewhere() const noexcept {
  // Decided per call: a host may call from either thread at any time.
  const HWND window = panel_->hwnd();
  return window != nullptr && GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId();
}

void PanelLinkImpl::Carry(const Update& update) noexcept {
  if (CalledFromElsewhere()) {
    Post(update);
    return;
  }
  RunQueued();
  Perform(update);
}

void PanelLinkImpl::CarryValue(Op op, int32_t value) noexcept {
  Update update{op};
  update.value = value;
  Carry(update);
}

bool PanelLinkImpl::Post(const Update& update) noexcept {
  Update* posted = new (std::nothrow) Update(update);
  if (posted == nullptr) return false;
  posted->link = this;
  std::lock_guard<std::mutex> lock(mutex_);
  // Posted under the lock, so that the count and the expected settings move with the
  // queue in the order the Updates were posted.
  if (!PostMessageA(panel_->hwnd(), MSG_PANEL_UPDATE, 0, reinterpret_cast<LPARAM>(posted))) {
    // A full queue or a window gone with its thread: nothing will run it.
    delete posted;
    return false;
  }
  if (queued_++ == 0) expected_ = panel_->displaySettings();
  Expect(update);
  return true;
}

void PanelLinkImpl::Expect(const Update& update) noexcept {
  switch (update.op) {
    case Op::kApplyZoneLevel:
      expected_.ApplyZoneLevel(update.value, update.numbers[0]);
      return;
    case Op::kSetZoneLevels:
      expected_.SetZoneLevels(update.numbers);
      return;
    case Op::kApplyMeterType:
      expected_.ApplyMeterType(update.value);
      return;
    case Op::kApplyView:
      expected_.ApplyView(update.value);
      return;
    case Op::kApplyPeakMaxStyle:
      expected_.ApplyPeakMaxStyle(update.value);
      return;
    case Op::kApplyRmsMaxStyle:
      expected_.ApplyRmsMaxStyle(update.value);
      return;
    default:
      return;
  }
}

void PanelLinkImpl::RunPosted(LPARAM lParam) noexcept {
  Update* update = reinterpret_cast<Update*>(lParam);
  if (update == nullptr) return;
  const Update taken = *update;
  delete update;
  PanelLinkImpl* link = taken.link;
  {
    std::lock_guard<std::mutex> lock(link->mutex_);
    --link->queued_;
  }
  // A destruction frees the link and the panel: nothing of either is touched after it.
  link->Perform(taken);
}

void PanelLinkImpl::RunQueued() const noexcept {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queued_ == 0) return;
  }
  MSG message;
  while (PeekMessageA(&message, panel_->hwnd(), MSG_PANEL_UPDATE, MSG_PANEL_UPDATE, PM_REMOVE)) {
    RunPosted(message.lParam);
  }
}

void PanelLinkImpl::Perform(const Update& update) noexcept {
  switch (update.op) {
    case Op::kPrepareBars:
      panel_->PrepareBars(update.numbers[0]);
      return;
    case Op::kStartRefreshTimer:
      // No timer procedure: the ticks reach the panel's OnTimer.
      SetTimer(panel_->hwnd(), kRefreshTimerId, kRefreshMs, nullptr);
      return;
    case Op::kStopRefreshTimer:
      KillTimer(panel_->hwnd(), kRefreshTimerId);
      return;
    case Op::kRefreshMeters:
      panel_->RefreshMeters();
      return;
    case Op::kSetLive:
      panel_->SetBarsLive(update.value != 0);
      return;
    case Op::kApplyZoneLevel:
      panel_->ApplyZoneLevel(update.value, update.numbers[0]);
      return;
    case Op::kSetZoneLevels:
      panel_->SetZoneLevels(update.numbers);
      return;
    case Op::kApplyMeterType:
      panel_->ApplyMeterType(update.value, true);
      return;
    case Op::kApplyView:
      panel_->ApplyView(update.value, true);
      return;
    case Op::kApplyPeakMaxStyle:
      panel_->ApplyPeakMaxStyle(update.value, true);
      return;
    case Op::kApplyRmsMaxStyle:
      panel_->ApplyRmsMaxStyle(update.value, true);
      return;
    case Op::kShowMeasurement:
      panel_->ShowMeasurement(static_cast<MeasurementField>(update.value), update.numbers[0]);
      return;
    case Op::kDestroy:
      update.finish(update.context);
      return;
  }
}

void PanelLinkImpl::PrepareBars(double floorLevel) noexcept {
  Update update{Op::kPrepareBars};
  update.numbers[0] = floorLevel;
  Carry(update);
}

void PanelLinkImpl::StartRefreshTimer() noexcept { Carry(Update{Op::kStartRefreshTimer}); }

void PanelLinkImpl::StopRefreshTimer() noexcept { Carry(Update{Op::kStopRefreshTimer}); }

void PanelLinkImpl::RefreshMeters() noexcept { Carry(Update{Op::kRefreshMeters}); }

void PanelLinkImpl::SetLive(bool live) noexcept { CarryValue(Op::kSetLive, live ? 1 : 0); }

DisplaySettings PanelLinkImpl::GetDisplaySettings() const noexcept {
  if (CalledFromElsewhere()) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queued_ > 0) return expected_;
    // Nothing queued: the panel's fields are what it shows.
    return panel_->displaySettings();
  }
  RunQueued();
  return panel_->displaySettings();
}

void PanelLinkImpl::ApplyZoneLevel(int index, double level) noexcept {
  Update update{Op::kApplyZoneLevel};
  update.value = index;
  update.numbers[0] = level;
  Carry(update);
}

void PanelLinkImpl::SetZoneLevels(const double (&levels)[kZoneLevelCount]) noexcept {
  Update update{Op::kSetZoneLevels};
  for (int i = 0; i < 4; ++i) update.numbers[i] = levels[i];
  Carry(update);
}

void PanelLinkImpl::ApplyMeterType(int32_t type) noexcept { CarryValue(Op::kApplyMeterType, type); }

void PanelLinkImpl::ApplyView(int32_t view) noexcept { CarryValue(Op::kApplyView, view); }

void PanelLinkImpl::ApplyPeakMaxStyle(int32_t style) noexcept {
  CarryValue(Op::kApplyPeakMaxStyle, style);
}

void PanelLinkImpl::ApplyRmsMaxStyle(int32_t style) noexcept {
  CarryValue(Op::kApplyRmsMaxStyle, style);
}

void PanelLinkImpl::ShowMeasurement(MeasurementField field, double value) noexcept {
  Update update{Op::kShowMeasurement};
  update.value = static_cast<int32_t>(field);
  update.numbers[0] = value;
  Carry(update);
}

bool PanelLinkImpl::DestroyOnOwnThread(void (*finish)(void*), void* context) noexcept {
  Update update{Op::kDestroy};
  update.finish = finish;
  update.context = context;
  return Post(update);
}

}  // namespace quelmar
