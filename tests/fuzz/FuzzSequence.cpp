// Any sequence of what a host and the panel do to an effect: start and stop (twice in a
// row, too), blocks, every setter with any value, saving and loading, clip resets,
// new sample rates and block lengths, format notices. After every step the settings
// are within their limits, the buffers are those a running or stopped effect holds,
// the reconfigure notices come in pairs, clip counts and levels are what the blocks
// call for, and the level items read as the levels.
//
// Input: one byte of flags, the host's block length and buffer length (AnySize), then
// steps until the input ends: a step byte (kSteps of it) and the step's arguments.
//   bit 0  32-bit sample range    bits 1-3  the host's sample rate (kRates)
//   bit 4  no panel
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ByteReader.h"
#include "EffectChecks.h"
#include "PinBlock.h"
#include "ProcessModel.h"
#include "host/EntryPoints.h"
#include "host/PlugIn.h"
#include "support/FakeHost.h"

namespace {

using quelmar::PlugIn;
using quelmar_fuzz::ByteReader;
using quelmar_fuzz::EffectChecks;
using quelmar_fuzz::PinBlock;
using quelmar_fuzz::ProcessModel;
using quelmar_test::FakeHost;

// Rates up to 48 kHz: a 2 s window at 192 kHz costs each Start milliseconds, and a
// sequence starts often.
constexpr int32_t kRates[8] = {44100, 48000, 0, 8000, 32000, 11025, -1, 22050};

// A zero byte, the commonest in mutated inputs, is the cheapest step.
enum Step : uint8_t {
  kSave,
  kStart,
  kStop,
  kProcess,
  kSetWindowLength,
  kSetPeakRise,
  kSetPeakFall,
  kSetRmsRise,
  kSetRmsFall,
  kSetClipMaxCount,
  kLoad,         // flags byte (bit 0: host leaves buffers alone), length byte, bytes
  kSaveAndLoad,  // what was just saved, loaded back
  kResetClips,
  kSetSampleRate,   // selector byte (1 applies), I16 rate
  kSetBlockLength,  // selector byte, AnySize
  kHostAnswers,     // next Start's buffer length (AnySize) and sample range byte
  kFormatNotice,    // byte (bit 0: as a request, bits 1-7: notice flag), U32 flags, AnySize
  kSteps
};

class Sequence {
 public:
  Sequence(ByteReader& reader, FakeHost& host, bool panel)
      : reader_(reader), host_(host), panel_(panel) {
    effect_ = quelmar::LoadEffect(&FakeHost::CreatePanel, &FakeHost::Callback, 0, nullptr);
    EffectChecks::Require(effect_ != nullptr, "LoadEffect gives an effect");
  }
  ~Sequence() { quelmar::UnLoadEffect(effect_); }

  void Run() {
    while (!reader_.empty()) {
      const size_t callsBefore = host_.calls.size();
      Do(static_cast<Step>(reader_.U8() % kSteps));
      EffectChecks::ReconfigurePaired(host_, callsBefore);
      EffectChecks::SettingsWithinLimits(plugin(), host_, panel_);
      EffectChecks::BuffersFollowRunning(plugin(), startedRate_);
      EffectChecks::Require(plugin().conversionCapacity() == model_.capacity(),
                            "conversion buffer as last allocated");
      model_.Compare(plugin());
      EffectChecks::ItemTextsShowLevels(effect_);
      host_.calls.clear();  // the checks above have seen them
    }
  }

 private:
  PlugIn& plugin() { return *static_cast<PlugIn*>(effect_); }

  void Do(Step step) {
    switch (step) {
      case kStart:
        effect_->table->Start(effect_);
        startedRate_ = plugin().sampleRate();
        model_.Allocated(host_.streamBlockLength, plugin().conversionCapacity());
        model_.Started(1.0 / plugin().fullScale());
        return;
      case kStop:
        effect_->table->Stop(effect_);
        model_.Stopped();
        return;
      case kProcess: {
        PinBlock block(reader_);
        model_.Process(block.inputs(), plugin().blockLength(), plugin().fullScale(),
                       plugin().clipMaxCount());
        const int32_t result = effect_->table->Process(effect_, block.inputs(), block.outputs(), 0);
        EffectChecks::Require(result == 1, "Process gives 1");
        block.CheckAfterProcess();
        return;
      }
      case kSetWindowLength:
        plugin().SetWindowLength(reader_.AnyDouble());
        return;
      case kSetPeakRise:
        plugin().SetPeakRise(reader_.AnyDouble());
        return;
      case kSetPeakFall:
        plugin().SetPeakFall(reader_.AnyDouble());
        return;
      case kSetRmsRise:
        plugin().SetRmsRise(reader_.AnyDouble());
        return;
      case kSetRmsFall:
        plugin().SetRmsFall(reader_.AnyDouble());
        return;
      case kSetClipMaxCount:
        plugin().SetClipMaxCount(reader_.AnyInt());
        return;
      case kSave:
        EffectChecks::SaveHoldsSettings(effect_, host_, panel_);
        return;
      case kLoad: {
        host_.loadWrites = (reader_.U8() & 0x01) == 0;
        host_.SetSavedBytes(reader_.Bytes(reader_.U8()));
        effect_->table->LoadState(effect_);
        host_.loadWrites = true;
        return;
      }
      case kSaveAndLoad: {
        const std::vector<uint8_t> saved = EffectChecks::SaveHoldsSettings(effect_, host_, panel_);
        host_.SetSavedBytes(saved);
        effect_->table->LoadState(effect_);
        EffectChecks::Require(EffectChecks::SaveHoldsSettings(effect_, host_, panel_) == saved,
                              "the saved state loads back unchanged");
        return;
      }
      case kResetClips:
        plugin().levels().ResetClipCounts();
        model_.ResetRequested();
        return;
      case kSetSampleRate: {
        const bool applies = reader_.U8() == 1;
        // Rates beyond 16 bits would only make the windows too large to fuzz quickly.
        const int32_t rate = reader_.I16();
        const int32_t was = plugin().sampleRate();
        effect_->table->SetSampleRate(effect_, rate, applies ? 1 : 0);
        EffectChecks::Require(plugin().sampleRate() == (applies ? rate : was),
                              "SetSampleRate stores the rate for selector 1 only");
        return;
      }
      case kSetBlockLength: {
        const bool applies = reader_.U8() == 1;
        const int32_t length = reader_.AnySize();
        const int32_t was = plugin().blockLength();
        effect_->table->SetBlockLength(effect_, length, applies ? 1 : 0);
        EffectChecks::Require(plugin().blockLength() == (applies ? length : was),
                              "SetBlockLength stores the length for selector 1 only");
        return;
      }
      case kHostAnswers:
        host_.streamBlockLength = reader_.AnySize();
        host_.sampleRange = reader_.U8();
        return;
      case kFormatNotice: {
        const uint8_t how = reader_.U8();
        quelmar::PinBuffer record{nullptr, reader_.U32(), 0, reader_.AnySize(), 0};
        const bool applies = (record.format & (0x01u | 0x02u | 0x100u)) != 0;
        const int32_t flag = how >> 1;
        if ((how & 0x01) != 0) {
          EffectChecks::Require(effect_->table->OnFormatRequest(effect_, 0, 0, &record) == 0,
                                "OnFormatRequest gives 0");
        } else {
          effect_->table->OnFormatNotice(effect_, flag, &record, 0);
        }
        const bool reallocated = applies && plugin().running() && ((how & 0x01) != 0 || flag == 0);
        if (reallocated) model_.Allocated(record.count, plugin().conversionCapacity());
        return;
      }
      case kSteps:
        return;
    }
  }

  ByteReader& reader_;
  FakeHost& host_;
  bool panel_;
  quelmar::UJEffect* effect_ = nullptr;
  ProcessModel model_;
  int32_t startedRate_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader reader(data, size);
  const uint8_t flags = reader.U8();
  FakeHost host;
  host.sampleRange = (flags & 0x01) != 0 ? 2 : 1;
  host.sampleRate = kRates[(flags >> 1) & 0x07];
  host.makePanel = (flags & 0x10) == 0;
  host.blockLength = reader.AnySize();
  host.streamBlockLength = reader.AnySize();
  Sequence sequence(reader, host, host.makePanel);
  sequence.Run();
  return 0;
}
