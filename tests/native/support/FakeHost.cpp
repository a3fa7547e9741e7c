#include "support/FakeHost.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "host/PlugIn.h"
#include "settings/SavedState.h"
#include "settings/SettingLimits.h"

namespace quelmar_test {

namespace {

FakeHost* g_current = nullptr;

bool AllZero(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0; });
}

const char* PanelOpName(PanelOp op) {
  switch (op) {
    case PanelOp::kCreated:
      return "Created";
    case PanelOp::kPrepareBars:
      return "PrepareBars";
    case PanelOp::kStartRefreshTimer:
      return "StartRefreshTimer";
    case PanelOp::kStopRefreshTimer:
      return "StopRefreshTimer";
    case PanelOp::kRefreshMeters:
      return "RefreshMeters";
    case PanelOp::kSetLive:
      return "SetLive";
    case PanelOp::kDestroyed:
      return "Destroyed";
    case PanelOp::kApplyZoneLevel:
      return "ApplyZoneLevel";
    case PanelOp::kSetZoneLevels:
      return "SetZoneLevels";
    case PanelOp::kApplyMeterType:
      return "ApplyMeterType";
    case PanelOp::kApplyView:
      return "ApplyView";
    case PanelOp::kApplyPeakMaxStyle:
      return "ApplyPeakMaxStyle";
    case PanelOp::kApplyRmsMaxStyle:
      return "ApplyRmsMaxStyle";
    case PanelOp::kShowMeasurement:
      return "ShowMeasurement";
  }
  return "?";
}

class FakePanel : public quelmar::PanelLink {
 public:
  FakePanel(FakeHost& host, quelmar::PlugIn& effect, void* parentWindow)
      : host_(host), effect_(effect) {
    Call call = PanelCall(PanelOp::kCreated);
    call.data = parentWindow;
    host_.calls.push_back(call);
  }
  ~FakePanel() override { host_.calls.push_back(PanelCall(PanelOp::kDestroyed)); }

  void* Window() const noexcept override { return host_.panelWindow(); }
  void PrepareBars(double floorLevel) noexcept override {
    Call call = PanelCall(PanelOp::kPrepareBars);
    call.level = floorLevel;
    host_.calls.push_back(call);
  }
  void StartRefreshTimer() noexcept override {
    host_.calls.push_back(PanelCall(PanelOp::kStartRefreshTimer));
  }
  void StopRefreshTimer() noexcept override {
    host_.calls.push_back(PanelCall(PanelOp::kStopRefreshTimer));
  }
  void RefreshMeters() noexcept override {
    // What the bars and readouts would show at this moment.
    Call call = PanelCall(PanelOp::kRefreshMeters);
    for (int c = 0; c < 2; ++c) {
      call.peakDb[c] = effect_.levels().GetPeakDb(c);
      call.rmsDb[c] = effect_.levels().GetRmsDb(c);
    }
    host_.calls.push_back(call);
  }
  void SetLive(bool live) noexcept override {
    Call call = PanelCall(PanelOp::kSetLive);
    call.value = live ? 1 : 0;
    host_.calls.push_back(call);
  }

  quelmar::DisplaySettings GetDisplaySettings() const noexcept override { return host_.display; }
  void ApplyZoneLevel(int index, double level) noexcept override {
    Record(PanelOp::kApplyZoneLevel, index, level);
    double& stored = host_.display.levels[index];
    if (std::isnan(level) || level == stored) return;
    stored = quelmar::SettingLimits::ZoneLevel(host_.display.levels, index, level);
  }
  void SetZoneLevels(const double (&levels)[4]) noexcept override {
    Record(PanelOp::kSetZoneLevels, 0, 0.0);
    for (int i = 0; i < 4; ++i) host_.display.levels[i] = levels[i];
  }
  void ApplyMeterType(int32_t type) noexcept override {
    Record(PanelOp::kApplyMeterType, type, 0.0);
    host_.display.meterType = type;
  }
  void ApplyView(int32_t view) noexcept override {
    Record(PanelOp::kApplyView, view, 0.0);
    host_.display.view = view;
  }
  void ApplyPeakMaxStyle(int32_t style) noexcept override {
    Record(PanelOp::kApplyPeakMaxStyle, style, 0.0);
    host_.display.maxStylePeak = style;
  }
  void ApplyRmsMaxStyle(int32_t style) noexcept override {
    Record(PanelOp::kApplyRmsMaxStyle, style, 0.0);
    host_.display.maxStyleRms = style;
  }
  void ShowMeasurement(quelmar::MeasurementField field, double value) noexcept override {
    Record(PanelOp::kShowMeasurement, static_cast<int32_t>(field), value);
    host_.shown[static_cast<int>(field)] = value;
  }

 private:
  void Record(PanelOp op, int32_t value, double level) {
    Call call = PanelCall(op);
    call.value = value;
    call.level = level;
    host_.calls.push_back(call);
  }

  static Call PanelCall(PanelOp op) {
    Call call;
    call.fromPanel = true;
    call.op = static_cast<int32_t>(op);
    return call;
  }

  FakeHost& host_;
  quelmar::PlugIn& effect_;
};

}  // namespace

FakeHost::FakeHost() { g_current = this; }
FakeHost::~FakeHost() {
  if (g_current == this) g_current = nullptr;
}

FakeHost* FakeHost::current() noexcept { return g_current; }

quelmar::StreamInfo FakeHost::StreamInfoAnswer() const noexcept {
  quelmar::StreamInfo info{};
  for (int i = 0; i < 3; ++i) info.head[i] = 100 + i;
  info.blockLength = streamBlockLength;
  for (int i = 0; i < 11; ++i) info.tail[i] = 200 + i;
  return info;
}

int32_t UJ_STDCALL FakeHost::Callback(quelmar::UJEffect* effect, int32_t op, int32_t value,
                                      void* data) {
  FakeHost* host = g_current;
  if (host == nullptr) return 0;
  Call call;
  call.op = op;
  call.effect = effect;
  call.value = value;
  call.data = data;
  int32_t result = 0;
  switch (op) {
    case quelmar::kGetStreamParam:
      result = value == quelmar::kStreamBlockLength  ? host->blockLength
               : value == quelmar::kStreamSampleRate ? host->sampleRate
                                                     : 0;
      break;
    case quelmar::kGetSampleRange:
      result = host->sampleRange;
      break;
    case quelmar::kGetStreamInfo:
      if (data != nullptr) {
        call.dataWasZero = AllZero(data, sizeof(quelmar::StreamInfo));
        const quelmar::StreamInfo info = host->StreamInfoAnswer();
        std::memcpy(data, &info, sizeof info);
      }
      break;
    case quelmar::kRegisterItem:
    case quelmar::kSetItemState:
      if (data != nullptr) std::memcpy(&call.item, data, sizeof call.item);
      break;
    case quelmar::kSaveChunk:
      if (data != nullptr && value > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        call.bytes.assign(bytes, bytes + value);
        host->chunks.push_back(call.bytes);
      }
      break;
    case quelmar::kLoadChunk:
      if (data != nullptr && value > 0) {
        auto* bytes = static_cast<uint8_t*>(data);
        call.bytes.assign(bytes, bytes + value);
        if (host->loadWrites && host->loadCursor < host->chunks.size()) {
          const std::vector<uint8_t>& chunk = host->chunks[host->loadCursor++];
          std::memcpy(bytes, chunk.data(),
                      std::min<size_t>(chunk.size(), static_cast<size_t>(value)));
        }
      }
      break;
    case quelmar::kSignalA:
    case quelmar::kSignalB:
    case quelmar::kForwardA:
    case quelmar::kForwardB:
      result = host->signalResult;
      break;
    default:
      break;
  }
  host->calls.push_back(call);
  return result;
}

std::vector<uint8_t> FakeHost::SavedBytes() const {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& chunk : chunks)
    all.insert(all.end(), chunk.begin(), chunk.end());
  return all;
}

void FakeHost::SetSavedBytes(const std::vector<uint8_t>& bytes) {
  chunks.clear();
  loadCursor = 0;
  size_t at = 0;
  for (int c = 0; c < quelmar::SavedState::kChunkCount && at < bytes.size(); ++c) {
    const size_t n = std::min<size_t>(quelmar::SavedState::ChunkBytes(c), bytes.size() - at);
    chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  }
}

std::vector<std::string> FakeHost::Trace() const {
  std::vector<std::string> lines;
  for (const Call& call : calls) {
    std::string line;
    if (call.fromPanel) {
      line = std::string("panel ") + PanelOpName(static_cast<PanelOp>(call.op));
      if (call.op == static_cast<int32_t>(PanelOp::kSetLive))
        line += " " + std::to_string(call.value);
    } else {
      line = "host " + std::to_string(call.op);
      if (call.op == quelmar::kSetItemState) {
        line += " id " + std::to_string(call.item.id) + " state " + std::to_string(call.item.state);
      } else if (call.op == quelmar::kRegisterItem) {
        line += std::string(" ") + call.item.name;
      } else {
        line += " (" + std::to_string(call.value) + ")";
      }
    }
    lines.push_back(line);
  }
  return lines;
}

int FakeHost::Count(PanelOp op) const {
  return static_cast<int>(std::count_if(calls.begin(), calls.end(), [op](const Call& c) {
    return c.fromPanel && c.op == static_cast<int32_t>(op);
  }));
}

int FakeHost::CountHost(int32_t op) const {
  return static_cast<int>(std::count_if(
      calls.begin(), calls.end(), [op](const Call& c) { return !c.fromPanel && c.op == op; }));
}

std::vector<Call> FakeHost::HostCalls(int32_t op) const {
  std::vector<Call> found;
  for (const Call& call : calls) {
    if (!call.fromPanel && call.op == op) found.push_back(call);
  }
  return found;
}

const Call* FakeHost::FindPanel(PanelOp op) const {
  for (const Call& call : calls) {
    if (call.fromPanel && call.op == static_cast<int32_t>(op)) return &call;
  }
  return nullptr;
}

// Records into the current fake host, or gives none when the test wants to see the
// plug-in without a panel (as the DLL runs until the panel is built).
quelmar::PanelLink* FakeHost::CreatePanel(quelmar::PlugIn& effect, void* parentWindow) noexcept {
  FakeHost* host = current();
  if (host == nullptr || !host->makePanel) return nullptr;
  return new (std::nothrow) FakePanel(*host, effect, parentWindow);
}

}  // namespace quelmar_test
