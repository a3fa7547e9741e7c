#include "host/PlugIn.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/ItemText.h"
#include "measure/MaskedFloatScope.h"
#include "settings/Defaults.h"
#include "settings/SampleRange.h"
#include "settings/SettingLimits.h"

namespace quelmar {

namespace {

constexpr char kEffectName[] = "Quelmar";
constexpr size_t kNameBytes = 12;
// The host's item buffers for the two level texts.
constexpr int32_t kLevelTextBytes = 1024;

void* AsData(intptr_t value) { return reinterpret_cast<void*>(value); }

}  // namespace

PlugIn* PlugIn::Create(HostCallback callback, int32_t hostValue, void* parentWindow,
                       PanelFactory panels) noexcept {
  void* memory = ::operator new(sizeof(PlugIn), std::nothrow);
  if (memory == nullptr) return nullptr;
  PlugIn* effect = new (memory) PlugIn(callback, hostValue, parentWindow);
  // The panel reads the settings into its fields, so it comes last.
  if (panels != nullptr) effect->panel_ = panels(*effect, parentWindow);
  return effect;
}

PlugIn::PlugIn(HostCallback hostCallback, int32_t hostValue, void* parentWindow) noexcept
    : hostValue_(hostValue), parentWindow_(parentWindow) {
  table = &kTable;
  callback = hostCallback;
  blockLength_.store(CallHost(kGetStreamParam, kStreamBlockLength, AsData(1)),
                     std::memory_order_relaxed);
  sampleRate_ = CallHost(kGetStreamParam, kStreamSampleRate, AsData(1));
  windowLength_ = SettingLimits::DefaultWindowLength(sampleRate_);
  const double k = SettingLimits::DefaultCoefficient(windowLength_);
  peakRise_ = Defaults::kPeakRise;
  peakFall_ = k;
  rmsRise_ = k;
  rmsFall_ = k;
}

PlugIn::~PlugIn() {
  processor_.Release();
  if (refreshTimerOn() && panel_ != nullptr) panel_->StopRefreshTimer();
  for (LevelDetector& d : detectors_) d.ReleaseWindow();
  delete panel_;
  panel_ = nullptr;
}

void PlugIn::Destroy(bool release) noexcept {
  // The panel's windows can only be destroyed on their own thread, and until they are,
  // a repaint or a click there reads this object: from another thread it stays, stopped,
  // until the panel's thread has destroyed them. Memory the host frees itself (no
  // release) cannot wait, and goes at once as on the panel's thread.
  if (release && panel_ != nullptr && panel_->CalledFromElsewhere()) {
    Retire();
    if (panel_->DestroyOnOwnThread(&PlugIn::FinishRetired, this)) return;
  }
  this->~PlugIn();
  if (release) ::operator delete(static_cast<void*>(this));
}

void PlugIn::Retire() noexcept {
  // Nothing calls the host from here on: a setter the panel runs meanwhile finds the
  // effect stopped, and a refresh tick already queued finds the timer off.
  running_.store(0, std::memory_order_relaxed);
  refreshTimerOn_.store(0, std::memory_order_relaxed);
  processor_.Release();
  for (LevelDetector& d : detectors_) d.ReleaseWindow();
  levels_.SetSilent();
}

void PlugIn::FinishRetired(void* effect) noexcept {
  // The refresh timer went with the panel's window.
  static_cast<PlugIn*>(effect)->Destroy(true);
}

void PlugIn::GetName(char* text) const noexcept {
  if (text == nullptr) return;
  std::memset(text, 0, kNameBytes);
  std::memcpy(text, kEffectName, sizeof kEffectName - 1);
}

void PlugIn::Start() noexcept {
  running_.store(1, std::memory_order_relaxed);
  const SampleRange& range =
      CallHost(kGetSampleRange, 1, nullptr) == kSampleRange32 ? kRange32Bit : kRange16Bit;
  fullScale_ = range.fullScale;
  rangeLargest_ = range.largest;
  inputScale_ = 1.0 / fullScale_;
  // One quantisation step: exactly 2^-31 for the 32-bit range, not 1 / fullScale.
  const double floorLevel = 20.0 * std::log10(std::ldexp(1.0, range.stepExponent));
  if (panel_ != nullptr) panel_->PrepareBars(floorLevel);

  StreamInfo info{};
  CallHost(kGetStreamInfo, 0, &info);
  // A second Start without Stop replaces what the first allocated.
  processor_.Allocate(info.blockLength);

  for (LevelDetector& d : detectors_) {
    // Process feeds the detectors running sums: no copy of the window, however long a
    // host's sample rate makes it.
    d.Init(sampleRate_, windowLength_, inputScale_, peakRise_, peakFall_, rmsRise_, rmsFall_,
           LevelDetector::Keeps::kSums);
  }
  levels_.SetSilent();
  levels_.ClearClips();

  SetItemState(kItemRms, 1);
  SetItemState(kItemPeak, 1);
  if (panel_ != nullptr) panel_->StartRefreshTimer();
  refreshTimerOn_.store(1, std::memory_order_relaxed);
  if (panel_ != nullptr) panel_->SetLive(true);
}

int32_t PlugIn::Process(const PinBuffer* const* inputs, const PinBuffer* const* outputs) noexcept {
  const BlockProcessor::Settings settings{blockLength_.load(std::memory_order_relaxed),
                                          rangeLargest_,
                                          clipMaxCount_.load(std::memory_order_relaxed)};
  processor_.Process(inputs, outputs, settings, detectors_, levels_);
  return 1;
}

void PlugIn::Stop() noexcept {
  running_.store(0, std::memory_order_relaxed);
  if (panel_ != nullptr) panel_->StopRefreshTimer();
  refreshTimerOn_.store(0, std::memory_order_relaxed);
  for (LevelDetector& d : detectors_) d.ReleaseWindow();
  levels_.SetSilent();  // the clip counters stay until the next Start
  if (panel_ != nullptr) {
    panel_->RefreshMeters();
    panel_->SetLive(false);
  }
  SetItemState(kItemRms, 0);
  SetItemState(kItemPeak, 0);
  processor_.Release();
}

bool PlugIn::GetPinName(int32_t pin, int32_t direction, char* text) const noexcept {
  if (text == nullptr) return true;
  if (direction == 0) {
    std::snprintf(text, 16, "In[%d]", static_cast<int>(pin));
  } else if (direction == 1) {
    std::snprintf(text, 16, "Out[%d]", static_cast<int>(pin));
  }
  return true;
}

void PlugIn::OnFormatNotice(int32_t flag, const PinBuffer* record) noexcept {
  if (flag == 0 && record != nullptr) ApplyPinFormat(*record);
}

int32_t PlugIn::OnFormatRequest(const PinBuffer* record) noexcept {
  if (record != nullptr) ApplyPinFormat(*record);
  return 0;
}

void PlugIn::ApplyPinFormat(const PinBuffer& record) noexcept {
  if ((record.format & (0x01u | 0x02u | 0x100u)) == 0) return;
  CallHost(kBeginReconfigure, 0, nullptr);
  // The host gets its own record back; it is not changed here.
  void* data = const_cast<PinBuffer*>(&record);
  CallHost(kFormatNoticeA, 0, data);
  CallHost(kFormatNoticeB, 0, data);
  CallHost(kFormatNoticeEnd, 0, nullptr);
  if (running()) processor_.Allocate(record.count);
  CallHost(kEndReconfigure, 0, nullptr);
}

int32_t PlugIn::GetItemData(int32_t id, void* buffer) noexcept {
  if (buffer == nullptr) return 0;
  switch (id) {
    case kItemPinType: {
      StreamInfo info{};
      CallHost(kGetStreamInfo, 0, &info);
      std::memcpy(buffer, &info, sizeof info);
      break;
    }
    case kItemPeak:
      FormatLevelPair(static_cast<char*>(buffer), kLevelTextBytes, levels_.GetPeakDb(0),
                      levels_.GetPeakDb(1));
      break;
    case kItemRms:
      FormatLevelPair(static_cast<char*>(buffer), kLevelTextBytes, levels_.GetRmsDb(0),
                      levels_.GetRmsDb(1));
      break;
    default:
      break;
  }
  return 0;
}

int32_t PlugIn::GetPinFormat(int32_t direction, PinBuffer* record) const noexcept {
  if (direction != 0 && direction != 1) return -1;
  if (record != nullptr) {
    const int32_t n = blockLength_.load(std::memory_order_relaxed);
    record->format = kFormatFloat64;
    record->reserved = 0;
    record->count = n;
    record->blockLength = n;
  }
  return direction == 1 ? 1 : 0;
}

void* PlugIn::GetWindow() const noexcept { return panel_ != nullptr ? panel_->Window() : nullptr; }

void PlugIn::SetSampleRate(int32_t rate, int32_t selector) noexcept {
  if (selector == 1 && rate != sampleRate_) sampleRate_ = rate;
}

void PlugIn::SetBlockLength(int32_t length, int32_t selector) noexcept {
  if (selector == 1) blockLength_.store(length, std::memory_order_relaxed);
}

void PlugIn::SetItemState(int32_t id, uint8_t state) noexcept {
  ItemRecord record{};
  record.state = state;
  record.id = id;
  CallHost(kSetItemState, 4, &record);
}

void PlugIn::RegisterItem(const char* name, int32_t id, uint8_t flag, int32_t kind,
                          int32_t dataSize) noexcept {
  ItemRecord record{};
  std::strncpy(record.name, name, sizeof record.name - 1);
  record.flag = flag;
  record.kind = kind;
  record.dataSize = dataSize;
  record.id = id;
  CallHost(kRegisterItem, 0, &record);
}

void PlugIn::RegisterItems() noexcept {
  RegisterItem("RMS [dB]", kItemRms, 0, 8, kLevelTextBytes);
  RegisterItem("Peak [dB]", kItemPeak, 0, 8, kLevelTextBytes);
  RegisterItem("Pin Type", kItemPinType, 1, 10, static_cast<int32_t>(sizeof(StreamInfo)));
}

void PlugIn::SetWindowLength(double seconds) noexcept {
  // Compared before the limits: a second 5 s while 2 s is stored resizes again.
  if (!SettingLimits::Takes(windowLength_, seconds)) return;
  windowLength_ = SettingLimits::WindowLength(seconds);
  if (!running()) return;  // Start sizes the detectors
  CallHost(kBeginReconfigure, 0, nullptr);
  for (LevelDetector& d : detectors_) d.Resize(windowLength_);
  CallHost(kEndReconfigure, 0, nullptr);
}

void PlugIn::SetCoefficient(double& stored, double value,
                            void (LevelDetector::*copy)(double) noexcept) noexcept {
  if (!SettingLimits::Takes(stored, value)) return;
  stored = SettingLimits::Coefficient(value);
  // Process may be running: the detectors hold their coefficients as atomics.
  for (LevelDetector& d : detectors_) (d.*copy)(stored);
}

void PlugIn::SetPeakRise(double value) noexcept {
  SetCoefficient(peakRise_, value, &LevelDetector::SetPeakRise);
}
void PlugIn::SetPeakFall(double value) noexcept {
  SetCoefficient(peakFall_, value, &LevelDetector::SetPeakFall);
}
void PlugIn::SetRmsRise(double value) noexcept {
  SetCoefficient(rmsRise_, value, &LevelDetector::SetRmsRise);
}
void PlugIn::SetRmsFall(double value) noexcept {
  SetCoefficient(rmsFall_, value, &LevelDetector::SetRmsFall);
}

void PlugIn::SetClipMaxCount(int32_t count) noexcept {
  if (count == clipMaxCount()) return;
  clipMaxCount_.store(SettingLimits::ClipCount(count), std::memory_order_relaxed);
}

SavedState PlugIn::CurrentState() const noexcept {
  SavedState state;
  if (panel_ != nullptr) {
    const DisplaySettings display = panel_->GetDisplaySettings();
    for (int i = 0; i < kZoneLevelCount; ++i) state.levels[i] = display.levels[i];
    state.meterType = display.meterType;
    state.view = display.view;
    state.maxStylePeak = display.maxStylePeak;
    state.maxStyleRms = display.maxStyleRms;
  }
  state.windowLength = windowLength_;
  state.clipMaxCount = clipMaxCount();
  state.peakRise = peakRise_;
  state.peakFall = peakFall_;
  state.rmsRise = rmsRise_;
  state.rmsFall = rmsFall_;
  return state;
}

void PlugIn::SaveState() noexcept {
  const SavedState state = CurrentState();
  for (int c = 0; c < SavedState::kChunkCount; ++c) {
    uint8_t bytes[SavedState::kLargestChunk];
    state.EncodeChunk(c, bytes);
    CallHost(kSaveChunk, SavedState::ChunkBytes(c), bytes);
  }
}

void PlugIn::LoadState() noexcept {
  for (int c = 0; c < SavedState::kChunkCount; ++c) {
    // The buffer holds the current value, so a chunk the host leaves alone is applied
    // again and changes nothing. It is filled afresh for every chunk: the chunks
    // before may have changed what is current.
    SavedState state = CurrentState();
    uint8_t bytes[SavedState::kLargestChunk];
    state.EncodeChunk(c, bytes);
    CallHost(kLoadChunk, SavedState::ChunkBytes(c), bytes);
    state.DecodeChunk(c, bytes);
    ApplyChunk(c, state);
  }
}

void PlugIn::ApplyChunk(int chunk, const SavedState& loaded) noexcept {
  switch (chunk) {
    case SavedState::kLevels:
      if (panel_ == nullptr) return;
      // Level by level, each limited against the levels in place, a saved chain could
      // not come back: -20, -30, -40, -60 over the defaults would keep max at -6. Only
      // a damaged set goes that way, and ends as a chain.
      if (SettingLimits::IsZoneChain(loaded.levels)) {
        panel_->SetZoneLevels(loaded.levels);
      } else {
        for (int i = 0; i < kZoneLevelCount; ++i) panel_->ApplyZoneLevel(i, loaded.levels[i]);
      }
      return;
    case SavedState::kMeterType:
      if (panel_ != nullptr) panel_->ApplyMeterType(loaded.meterType);
      return;
    case SavedState::kView:
      if (panel_ != nullptr) panel_->ApplyView(loaded.view);
      return;
    case SavedState::kMaxStylePeak:
      if (panel_ != nullptr) panel_->ApplyPeakMaxStyle(loaded.maxStylePeak);
      return;
    case SavedState::kMaxStyleRms:
      if (panel_ != nullptr) panel_->ApplyRmsMaxStyle(loaded.maxStyleRms);
      return;
    default:
      break;
  }
  MeasurementField field = MeasurementField::kWindowLength;
  double shown = 0.0;
  switch (chunk) {
    case SavedState::kWindowLength:
      SetWindowLength(loaded.windowLength);
      shown = windowLength_;
      break;
    case SavedState::kClipMaxCount:
      SetClipMaxCount(loaded.clipMaxCount);
      field = MeasurementField::kClipMaxCount;
      shown = clipMaxCount();
      break;
    case SavedState::kPeakRise:
      SetPeakRise(loaded.peakRise);
      field = MeasurementField::kPeakRise;
      shown = peakRise_;
      break;
    case SavedState::kPeakFall:
      SetPeakFall(loaded.peakFall);
      field = MeasurementField::kPeakFall;
      shown = peakFall_;
      break;
    case SavedState::kRmsRise:
      SetRmsRise(loaded.rmsRise);
      field = MeasurementField::kRmsRise;
      shown = rmsRise_;
      break;
    case SavedState::kRmsFall:
      SetRmsFall(loaded.rmsFall);
      field = MeasurementField::kRmsFall;
      shown = rmsFall_;
      break;
    default:
      return;
  }
  if (panel_ != nullptr) panel_->ShowMeasurement(field, shown);
}

// The host calls through this table; each entry turns a slot call into a member call,
// in the meter's own floating-point mode whatever the host runs in. Process takes it in
// the block processor, with subnormals flushed.
namespace {

PlugIn* Self(UJEffect* effect) { return static_cast<PlugIn*>(effect); }

UJ_THISCALL_BEGIN
void* UJ_THISCALL DestroySlot(UJEffect* self, uint32_t flags) {
  const MaskedFloatScope masked;
  Self(self)->Destroy((flags & 1u) != 0);
  return self;
}
UJ_THISCALL_END
void UJ_STDCALL GetNameSlot(UJEffect* self, char* text) {
  const MaskedFloatScope masked;
  Self(self)->GetName(text);
}
void UJ_STDCALL StartSlot(UJEffect* self) {
  const MaskedFloatScope masked;
  Self(self)->Start();
}
int32_t UJ_STDCALL ProcessSlot(UJEffect* self, PinBuffer** inputs, PinBuffer** outputs, int32_t) {
  return Self(self)->Process(inputs, outputs);
}
void UJ_STDCALL StopSlot(UJEffect* self) {
  const MaskedFloatScope masked;
  Self(self)->Stop();
}
bool UJ_STDCALL GetPinNameSlot(UJEffect* self, int32_t pin, int32_t direction, char* text) {
  const MaskedFloatScope masked;
  return Self(self)->GetPinName(pin, direction, text);
}
// The effect's requests are signals to the host; their arguments are not used.
int32_t UJ_STDCALL RequestASlot(UJEffect* self, int32_t, int32_t) {
  const MaskedFloatScope masked;
  return self->table->SendSignalA(self);
}
int32_t UJ_STDCALL RequestBSlot(UJEffect* self, int32_t, int32_t) {
  const MaskedFloatScope masked;
  return self->table->SendSignalB(self);
}
void UJ_STDCALL OnFormatNoticeSlot(UJEffect* self, int32_t flag, PinBuffer* record, int32_t) {
  const MaskedFloatScope masked;
  Self(self)->OnFormatNotice(flag, record);
}
int32_t UJ_STDCALL GetItemDataSlot(UJEffect* self, int32_t id, void* buffer) {
  const MaskedFloatScope masked;
  return Self(self)->GetItemData(id, buffer);
}
int32_t UJ_STDCALL GetPinFormatSlot(UJEffect* self, int32_t, int32_t direction, PinBuffer* record) {
  const MaskedFloatScope masked;
  return Self(self)->GetPinFormat(direction, record);
}
void* UJ_STDCALL GetWindowSlot(UJEffect* self) {
  const MaskedFloatScope masked;
  return Self(self)->GetWindow();
}
void UJ_STDCALL SetSampleRateSlot(UJEffect* self, int32_t rate, int32_t selector) {
  const MaskedFloatScope masked;
  Self(self)->SetSampleRate(rate, selector);
}
void UJ_STDCALL SetBlockLengthSlot(UJEffect* self, int32_t length, int32_t selector) {
  const MaskedFloatScope masked;
  Self(self)->SetBlockLength(length, selector);
}
int32_t UJ_STDCALL OnFormatRequestSlot(UJEffect* self, int32_t, int32_t, PinBuffer* record) {
  const MaskedFloatScope masked;
  return Self(self)->OnFormatRequest(record);
}
void UJ_STDCALL RegisterItemsSlot(UJEffect* self) {
  const MaskedFloatScope masked;
  Self(self)->RegisterItems();
}
void UJ_STDCALL SaveStateSlot(UJEffect* self) {
  const MaskedFloatScope masked;
  Self(self)->SaveState();
}
void UJ_STDCALL LoadStateSlot(UJEffect* self) {
  const MaskedFloatScope masked;
  Self(self)->LoadState();
}

}  // namespace

const UJEffectTable PlugIn::kTable = {
    DestroySlot,
    GetNameSlot,
    StartSlot,
    ProcessSlot,
    StopSlot,
    GetPinNameSlot,
    base_slots::SendSignalA,
    base_slots::SendSignalB,
    RequestASlot,
    RequestBSlot,
    OnFormatNoticeSlot,
    GetItemDataSlot,
    GetPinFormatSlot,
    GetWindowSlot,
    base_slots::Reserved14,
    base_slots::Reserved15,
    base_slots::Reserved16,
    SaveStateSlot,
    LoadStateSlot,
    SetSampleRateSlot,
    SetBlockLengthSlot,
    base_slots::Reserved21,
    OnFormatRequestSlot,
    base_slots::Reserved23,
    base_slots::Reserved24,
    RegisterItemsSlot,
};

}  // namespace quelmar
