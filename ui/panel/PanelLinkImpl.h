#pragma once
// The effect object's hold on its panel: owns the DialogVORK and answers what the
// effect object asks of it at Start, Stop, GetWindow, the saved state and destruction.
//
// Threads: each call is sorted by the thread it comes from, compared with the panel
// window's. On the panel's thread it acts at once, as it always has, after first
// carrying out anything still queued, so that the order of calls holds. From another
// thread it never waits for the panel's: it copies the call into an Update, posts that
// to the panel window as MSG_PANEL_UPDATE and returns; the panel's thread runs it when
// it pumps. The Update is the posted message's own (allocated by the poster, freed by
// whoever takes it off the queue), so it reads nothing that its poster may free.
//
// The display settings a queued call will leave are kept, under the lock, beside the
// count of Updates still queued: while any is, GetDisplaySettings answers with them,
// so that a saved state loaded chunk by chunk from another thread fills each chunk
// with the value the panel is going to show and ends exactly as loaded. With nothing
// queued, that thread reads the panel's own fields as they are, unguarded: such a call
// is meant for while the panel's thread waits for it, not for beside a user working
// the panel's controls.
#include <windows.h>

#include <mutex>

#include "host/PanelLink.h"
#include "ui/panel/DialogVORK.h"
#include "ui/toolkit/PrivateMessages.h"

namespace quelmar {

class PanelLinkImpl final : public PanelLink {
 public:
  // Takes ownership of panel, which must not be null.
  explicit PanelLinkImpl(DialogVORK* panel) noexcept : panel_(panel) {}
  // On the panel's thread; Updates still queued are dropped with the windows.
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
  void SetZoneLevels(const double (&levels)[kZoneLevelCount]) noexcept override;
  void ApplyMeterType(int32_t type) noexcept override;
  void ApplyView(int32_t view) noexcept override;
  void ApplyPeakMaxStyle(int32_t style) noexcept override;
  void ApplyRmsMaxStyle(int32_t style) noexcept override;
  void ShowMeasurement(MeasurementField field, double value) noexcept override;
  bool CalledFromElsewhere() const noexcept override;
  bool DestroyOnOwnThread(void (*finish)(void*), void* context) noexcept override;

  // The panel's handler of MSG_PANEL_UPDATE, on its thread: carries out the Update and
  // frees it. After a destruction Update the panel and this object are gone.
  static void RunPosted(LPARAM update) noexcept;

  DialogVORK* panel() const noexcept { return panel_; }

 private:
  enum class Op : int32_t {
    kPrepareBars,
    kStartRefreshTimer,
    kStopRefreshTimer,
    kRefreshMeters,
    kSetLive,
    kApplyZoneLevel,
    kSetZoneLevels,
    kApplyMeterType,
    kApplyView,
    kApplyPeakMaxStyle,
    kApplyRmsMaxStyle,
    kShowMeasurement,
    kDestroy,
  };
  // One call with copies of its arguments.
  struct Update {
    Op op;
    int32_t value = 0;                // zone index, setting, measurement field, live flag
    double numbers[4] = {};           // floor level, a level, the four levels, a measurement
    void (*finish)(void*) = nullptr;  // kDestroy
    void* context = nullptr;
    PanelLinkImpl* link = nullptr;  // set when posted
  };

  // Carries the call out now on the panel's thread, or posts it from another.
  void Carry(const Update& update) noexcept;
  void CarryValue(Op op, int32_t value) noexcept;
  void Perform(const Update& update) noexcept;
  bool Post(const Update& update) noexcept;
  // On the panel's thread: what is queued, at once and in order.
  void RunQueued() const noexcept;
  // What a queued display call leaves; the caller holds the lock.
  void Expect(const Update& update) noexcept;

  DialogVORK* panel_;
  mutable std::mutex mutex_;    // the two below
  int queued_ = 0;              // Updates posted and not yet taken off the queue
  DisplaySettings expected_{};  // the display settings once they have run
};

}  // namespace quelmar
