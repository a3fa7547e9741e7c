#pragma once
// A host that answers the plug-in's questions from its fields and records every call,
// and the panel that the plug-in gets from its CreatePanel factory. Both write
// into one log, so that the order of host and panel calls can be checked together.
//
// One FakeHost is current at a time (the callback is a plain function and has no
// other way to find it); it is meant for the test's own thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "host/HostProtocol.h"
#include "host/PanelLink.h"
#include "host/UJEffect.h"
#include "measure/PinBuffer.h"

namespace quelmar_test {

enum class PanelOp {
  kCreated,
  kPrepareBars,
  kStartRefreshTimer,
  kStopRefreshTimer,
  kRefreshMeters,
  kSetLive,
  kDestroyed,
  kApplyZoneLevel,
  kSetZoneLevels,
  kApplyMeterType,
  kApplyView,
  kApplyPeakMaxStyle,
  kApplyRmsMaxStyle,
  kShowMeasurement,
};

struct Call {
  bool fromPanel = false;
  int32_t op = 0;                       // the HostOp, or the PanelOp of a panel call
  quelmar::UJEffect* effect = nullptr;  // host calls: the object the plug-in passed
  int32_t value = 0;                    // host calls: the 32-bit argument; SetLive: 1 or 0
  void* data = nullptr;                 // host calls: the data pointer; kCreated: the parent window
  bool dataWasZero = false;             // the record behind data was all zero bytes when it arrived
  double level = 0.0;          // PrepareBars: the floor level; Apply*, ShowMeasurement: the value
  std::vector<uint8_t> bytes;  // SaveChunk, LoadChunk: the buffer as it arrived
  quelmar::ItemRecord item{};  // RegisterItem, SetItemState: the record as sent
  double peakDb[2] = {0.0, 0.0};  // RefreshMeters: the levels a panel would read then
  double rmsDb[2] = {0.0, 0.0};
};

class FakeHost {
 public:
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  static FakeHost* current() noexcept;
  // The callback and the panel factory to hand to LoadEffect.
  static int32_t UJ_STDCALL Callback(quelmar::UJEffect* effect, int32_t op, int32_t value,
                                     void* data);
  static quelmar::PanelLink* CreatePanel(quelmar::PlugIn& effect, void* parentWindow) noexcept;

  // Answers.
  int32_t blockLength = 256;        // GetStreamParam 0
  int32_t sampleRate = 44100;       // GetStreamParam 1
  int32_t sampleRange = 1;          // GetSampleRange
  int32_t streamBlockLength = 256;  // blockLength of the StreamInfo from GetStreamInfo
  int32_t signalResult = 0;         // SignalA, SignalB, ForwardA, ForwardB
  bool makePanel = true;            // whether CreatePanel builds a panel

  // The fake panel's display settings; its ApplyZoneLevel keeps the real limits, the
  // other Apply calls and SetZoneLevels store what they get.
  quelmar::DisplaySettings display{{0.0, -6.0, -12.0, -48.0}, 0, 2, 0, 0};
  // What ShowMeasurement last put into each measurement edit, by MeasurementField.
  double shown[6] = {0, 0, 0, 0, 0, 0};

  // The saved state: SaveChunk appends, LoadChunk hands back the next chunk (as much
  // as fits), or, past the end or with loadWrites false, leaves the buffer untouched.
  std::vector<std::vector<uint8_t>> chunks;
  size_t loadCursor = 0;
  bool loadWrites = true;
  // All chunks one after the other.
  std::vector<uint8_t> SavedBytes() const;
  // Replaces the chunks with bytes cut into the effect's chunk sizes, for loading.
  void SetSavedBytes(const std::vector<uint8_t>& bytes);

  // The StreamInfo that GetStreamInfo writes: every word distinct, so that a copy of
  // the whole record can be told from a partial one.
  quelmar::StreamInfo StreamInfoAnswer() const noexcept;

  std::vector<Call> calls;
  void Clear() { calls.clear(); }

  // One readable line per call, e.g. "host 30 id 2 state 1" or "panel SetLive 1".
  std::vector<std::string> Trace() const;
  int Count(PanelOp op) const;
  int CountHost(int32_t op) const;
  std::vector<Call> HostCalls(int32_t op) const;
  const Call* FindPanel(PanelOp op) const;

  // The window handle the fake panel reports.
  void* panelWindow() noexcept { return &windowToken_; }

 private:
  int windowToken_ = 0;
};

}  // namespace quelmar_test
