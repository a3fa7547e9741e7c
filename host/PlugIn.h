#pragma once
// The level meter effect object that the host drives through its operation table.
//
// Threads: the host's user-interface thread, which owns the panel window, runs
// construction, Start, Stop, the saved state, destruction and every query and setter;
// the processing thread runs Process only. Process reads blockLength and clipMaxCount
// whole (they are atomics) and never touches the panel.
//
// A host may also call Start, Stop, the saved state or UnLoadEffect from another thread
// while the panel's thread waits for that call: the effect's own part (running state,
// buffers, levels, settings, item states) happens at once, and the panel carries out
// its part when its thread pumps again (PanelLink). The panel reads running() and
// refreshTimerOn() on its thread meanwhile, so both are atomics. Destroyed from another
// thread, the object stays in memory, stopped and released, until the panel, which
// reaches into it, has been destroyed on its own thread.
#include <atomic>
#include <cstdint>

#include "host/PanelLink.h"
#include "host/UJEffect.h"
#include "measure/BlockProcessor.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"
#include "settings/Defaults.h"
#include "settings/SampleRange.h"
#include "settings/SavedState.h"

namespace quelmar {

class PlugIn : public UJEffect {
 public:
  // LoadEffect: null when the memory for the object cannot be had. The panel comes
  // from panels; a null factory gives an effect without one.
  static PlugIn* Create(HostCallback callback, int32_t hostValue, void* parentWindow,
                        PanelFactory panels) noexcept;
  // Slot 0: tears down, then frees the memory when release is set.
  void Destroy(bool release) noexcept;

  void GetName(char* text) const noexcept;
  void Start() noexcept;
  int32_t Process(const PinBuffer* const* inputs, const PinBuffer* const* outputs) noexcept;
  void Stop() noexcept;
  bool GetPinName(int32_t pin, int32_t direction, char* text) const noexcept;
  void OnFormatNotice(int32_t flag, const PinBuffer* record) noexcept;
  int32_t GetItemData(int32_t id, void* buffer) noexcept;
  int32_t GetPinFormat(int32_t direction, PinBuffer* record) const noexcept;
  void* GetWindow() const noexcept;
  void SetSampleRate(int32_t rate, int32_t selector) noexcept;
  void SetBlockLength(int32_t length, int32_t selector) noexcept;
  int32_t OnFormatRequest(const PinBuffer* record) noexcept;
  void RegisterItems() noexcept;

  // The measurement settings. An equal value or NaN changes nothing; any other value is
  // clamped to its limits and stored, and the caller reads the stored value back.
  // A new window length while running resizes both detectors between the host notices
  // BeginReconfigure and EndReconfigure.
  void SetWindowLength(double seconds) noexcept;
  void SetPeakRise(double value) noexcept;
  void SetPeakFall(double value) noexcept;
  void SetRmsRise(double value) noexcept;
  void SetRmsFall(double value) noexcept;
  void SetClipMaxCount(int32_t count) noexcept;

  // The whole set of settings, the panel's included, to and from the host's saved
  // state in eleven chunks. A chunk the host leaves untouched changes nothing.
  void SaveState() noexcept;
  void LoadState() noexcept;

  // Read by the panel.
  bool running() const noexcept { return running_.load(std::memory_order_relaxed) != 0; }
  bool refreshTimerOn() const noexcept {
    return refreshTimerOn_.load(std::memory_order_relaxed) != 0;
  }
  const LevelRecord& levels() const noexcept { return levels_; }
  LevelRecord& levels() noexcept { return levels_; }
  int32_t blockLength() const noexcept { return blockLength_.load(std::memory_order_relaxed); }
  int32_t sampleRate() const noexcept { return sampleRate_; }
  double fullScale() const noexcept { return fullScale_; }
  double rangeLargest() const noexcept { return rangeLargest_; }
  double windowLength() const noexcept { return windowLength_; }
  double peakRise() const noexcept { return peakRise_; }
  double peakFall() const noexcept { return peakFall_; }
  double rmsRise() const noexcept { return rmsRise_; }
  double rmsFall() const noexcept { return rmsFall_; }
  int32_t clipMaxCount() const noexcept { return clipMaxCount_.load(std::memory_order_relaxed); }
  const LevelDetector& detector(int channel) const noexcept { return detectors_[channel]; }
  int32_t conversionCapacity() const noexcept { return processor_.capacity(); }

  // The effect's table: the overrides, and the base defaults elsewhere.
  static const UJEffectTable kTable;

 private:
  PlugIn(HostCallback callback, int32_t hostValue, void* parentWindow) noexcept;
  ~PlugIn();
  PlugIn(const PlugIn&) = delete;
  PlugIn& operator=(const PlugIn&) = delete;

  // What destruction does that needs no window: stopped, buffers freed.
  void Retire() noexcept;
  // The rest of a destruction handed to the panel's thread: runs there once the panel
  // has gone, and frees the object.
  static void FinishRetired(void* effect) noexcept;
  void ApplyPinFormat(const PinBuffer& record) noexcept;
  // Compare, clamp, store, then copy into both detectors.
  void SetCoefficient(double& stored, double value,
                      void (LevelDetector::*copy)(double) noexcept) noexcept;
  SavedState CurrentState() const noexcept;
  void ApplyChunk(int chunk, const SavedState& loaded) noexcept;
  void SetItemState(int32_t id, uint8_t state) noexcept;
  void RegisterItem(const char* name, int32_t id, uint8_t flag, int32_t kind,
                    int32_t dataSize) noexcept;

  // Set once and kept for the host; the plug-in never reads them.
  [[maybe_unused]] uint8_t flagByte_ = 0;
  [[maybe_unused]] int32_t hostValue_;
  [[maybe_unused]] int32_t reservedWords_[2] = {0, 0};
  [[maybe_unused]] void* parentWindow_;
  [[maybe_unused]] int32_t reservedTwo_ = 2;

  std::atomic<int32_t> blockLength_{0};
  int32_t sampleRate_ = 0;
  std::atomic<int32_t> running_{0};
  LevelDetector detectors_[2];
  PanelLink* panel_ = nullptr;
  BlockProcessor processor_;  // holds the conversion buffer from Start to Stop
  double fullScale_ = kRange16Bit.fullScale;
  double rangeLargest_ = kRange16Bit.largest;
  double inputScale_ = 1.0 / kRange16Bit.fullScale;
  LevelRecord levels_;
  double windowLength_;
  double peakRise_;
  double peakFall_;
  double rmsRise_;
  double rmsFall_;
  std::atomic<int32_t> clipMaxCount_{Defaults::kClipMaxCount};
  std::atomic<int32_t> refreshTimerOn_{0};
};

}  // namespace quelmar
