// Process over any pin records a host may hand it: format flags alone or mixed, counts
// negative or beyond the conversion buffer, a block length that disagrees with both,
// missing records and sample pointers, an output that is its own input. After every
// block the inputs are unchanged, the outputs hold what was passed and nothing past
// it, clip counts are those the records call for, and every level is -300 dB or a
// finite level between the quietest window and the loudest sample.
//
// Input: one byte of flags, the host's block length and buffer length (AnySize), a
// clip run length (AnyInt), then the blocks (PinBlock) until the input ends.
//   bit 0  32-bit sample range    bits 1-3  the host's sample rate (kRates)
//   bits 4-7  blocks - 1
#include <cstddef>
#include <cstdint>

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

constexpr int32_t kRates[8] = {44100, 48000, 0, 8000, 96000, 192000, -1, 22050};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader reader(data, size);
  const uint8_t flags = reader.U8();
  FakeHost host;
  host.sampleRange = (flags & 0x01) != 0 ? 2 : 1;
  host.sampleRate = kRates[(flags >> 1) & 0x07];
  host.blockLength = reader.AnySize();
  host.streamBlockLength = reader.AnySize();
  const int32_t clipMaxCount = reader.AnyInt();
  const int blocks = 1 + (flags >> 4);

  quelmar::UJEffect* effect =
      quelmar::LoadEffect(&FakeHost::CreatePanel, &FakeHost::Callback, 0, nullptr);
  EffectChecks::Require(effect != nullptr, "LoadEffect gives an effect");
  auto& plugin = *static_cast<PlugIn*>(effect);
  plugin.SetClipMaxCount(clipMaxCount);
  effect->table->Start(effect);

  ProcessModel model;
  model.Allocated(host.streamBlockLength, plugin.conversionCapacity());
  model.Started(1.0 / plugin.fullScale());
  EffectChecks::BuffersFollowRunning(plugin, host.sampleRate);

  for (int b = 0; b < blocks && !reader.empty(); ++b) {
    PinBlock block(reader);
    model.Process(block.inputs(), plugin.blockLength(), plugin.fullScale(), plugin.clipMaxCount());
    const int32_t result = effect->table->Process(effect, block.inputs(), block.outputs(), 0);
    EffectChecks::Require(result == 1, "Process gives 1");
    block.CheckAfterProcess();
    model.Compare(plugin);
  }

  effect->table->Stop(effect);
  model.Stopped();
  model.Compare(plugin);
  EffectChecks::BuffersFollowRunning(plugin, host.sampleRate);
  quelmar::UnLoadEffect(effect);
  return 0;
}
