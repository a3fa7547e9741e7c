// The saved-state loader over any bytes a host may hand back: a fresh effect, running
// or not, loads them in chunks of the right sizes, of any sizes, too few of them, or
// from a host that leaves the buffers untouched. Afterwards every setting is within
// its limits, each loaded value was taken as its setter takes it, a chunk that did not
// arrive changed nothing, and saving gives the 92 bytes that load back unchanged.
//
// Input: one byte of flags, then the saved bytes (or, with ragged chunks, a length
// byte before each chunk).
//   bit 0  started before the load      bit 3  ragged chunks
//   bit 1  32-bit sample range          bit 4  no panel
//   bit 2  host leaves buffers alone    bits 5-7  the host's sample rate (kRates)
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ByteReader.h"
#include "EffectChecks.h"
#include "host/EntryPoints.h"
#include "host/PlugIn.h"
#include "settings/SavedState.h"
#include "support/FakeHost.h"

namespace {

using quelmar::PlugIn;
using quelmar::SavedState;
using quelmar_fuzz::ByteReader;
using quelmar_fuzz::EffectChecks;
using quelmar_test::FakeHost;

constexpr int32_t kRates[8] = {44100, 48000, 0, 8000, 96000, 192000, -1, 22050};

double Clamp(double x, double low, double high) { return x > high ? high : x < low ? low : x; }

// The setters' rule, written out: an equal value or NaN keeps the stored one, and a
// -0 is taken as 0.
double Taken(double stored, double loaded, double low, double high) {
  if (std::isnan(loaded) || loaded == stored) return stored;
  const double kept = Clamp(loaded, low, high);
  return kept == 0.0 ? 0.0 : kept;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

SavedState Decode(const std::vector<uint8_t>& saved) {
  std::array<uint8_t, SavedState::kTotalBytes> bytes{};
  std::memcpy(bytes.data(), saved.data(), bytes.size());
  return SavedState::FromBytes(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader reader(data, size);
  const uint8_t flags = reader.U8();
  const bool running = (flags & 0x01) != 0;
  const bool ragged = (flags & 0x08) != 0;
  const bool panel = (flags & 0x10) == 0;

  FakeHost host;
  host.sampleRate = kRates[flags >> 5];
  host.sampleRange = (flags & 0x02) != 0 ? 2 : 1;
  host.makePanel = panel;
  quelmar::UJEffect* effect =
      quelmar::LoadEffect(&FakeHost::CreatePanel, &FakeHost::Callback, 0, nullptr);
  EffectChecks::Require(effect != nullptr, "LoadEffect gives an effect");
  auto& plugin = *static_cast<PlugIn*>(effect);
  if (running) effect->table->Start(effect);

  const SavedState before = Decode(EffectChecks::SaveHoldsSettings(effect, host, panel));

  // The chunks the host hands back, and how many of them arrive whole.
  std::vector<std::vector<uint8_t>> chunks;
  if (ragged) {
    while (!reader.empty() && chunks.size() < 16) chunks.push_back(reader.Bytes(reader.U8() % 48));
  } else {
    std::vector<uint8_t> rest;
    while (!reader.empty()) rest.push_back(reader.U8());
    host.SetSavedBytes(rest);
    chunks = host.chunks;
  }
  host.chunks = chunks;
  host.loadCursor = 0;
  host.loadWrites = (flags & 0x04) == 0;
  bool whole[SavedState::kChunkCount] = {};
  bool arrived[SavedState::kChunkCount] = {};
  for (int c = 0; c < SavedState::kChunkCount; ++c) {
    arrived[c] = host.loadWrites && static_cast<size_t>(c) < chunks.size();
    whole[c] = arrived[c] && chunks[static_cast<size_t>(c)].size() >=
                                 static_cast<size_t>(SavedState::ChunkBytes(c));
  }

  const size_t callsBefore = host.calls.size();
  effect->table->LoadState(effect);
  EffectChecks::ReconfigurePaired(host, callsBefore);
  EffectChecks::SettingsWithinLimits(plugin, host, panel);
  EffectChecks::BuffersFollowRunning(plugin, running ? host.sampleRate : 0);

  const std::vector<uint8_t> saved = EffectChecks::SaveHoldsSettings(effect, host, panel);
  const SavedState after = Decode(saved);

  // A chunk that did not arrive was loaded from the current value: nothing changed.
  int32_t at = 0;
  for (int c = 0; c < SavedState::kChunkCount; ++c) {
    const int32_t n = SavedState::ChunkBytes(c);
    if (!arrived[c]) {
      uint8_t was[SavedState::kLargestChunk];
      before.EncodeChunk(c, was);
      EffectChecks::Require(std::memcmp(was, saved.data() + at, static_cast<size_t>(n)) == 0,
                            "a chunk the host left alone changes nothing");
    }
    at += n;
  }

  // A measurement chunk that arrived whole was taken as its setter takes a value.
  SavedState loaded;
  for (int c = SavedState::kWindowLength; c < SavedState::kChunkCount; ++c) {
    if (whole[c]) loaded.DecodeChunk(c, chunks[static_cast<size_t>(c)].data());
  }
  struct Coefficient {
    int chunk;
    double was, loaded, now;
  };
  if (whole[SavedState::kWindowLength]) {
    EffectChecks::Require(
        SameBits(after.windowLength, Taken(before.windowLength, loaded.windowLength, 0.002, 2.0)),
        "loaded window length taken as SetWindowLength takes it");
  }
  if (whole[SavedState::kClipMaxCount]) {
    const int32_t n = loaded.clipMaxCount;
    const int32_t expected = n == before.clipMaxCount ? n : n > 100 ? 100 : n < 1 ? 1 : n;
    EffectChecks::Require(after.clipMaxCount == expected,
                          "loaded clip run length taken as SetClipMaxCount takes it");
  }
  const Coefficient coefficients[] = {
      {SavedState::kPeakRise, before.peakRise, loaded.peakRise, after.peakRise},
      {SavedState::kPeakFall, before.peakFall, loaded.peakFall, after.peakFall},
      {SavedState::kRmsRise, before.rmsRise, loaded.rmsRise, after.rmsRise},
      {SavedState::kRmsFall, before.rmsFall, loaded.rmsFall, after.rmsFall},
  };
  for (const Coefficient& k : coefficients) {
    if (!whole[k.chunk]) continue;
    EffectChecks::Require(SameBits(k.now, Taken(k.was, k.loaded, 0.0, 1.0)),
                          "loaded coefficient taken as its setter takes it");
  }

  if (panel) {
    // The panel's measurement edits show the values as stored.
    using quelmar::MeasurementField;
    const double shown[] = {after.windowLength, static_cast<double>(after.clipMaxCount),
                            after.peakRise,     after.peakFall,
                            after.rmsRise,      after.rmsFall};
    const MeasurementField fields[] = {
        MeasurementField::kWindowLength, MeasurementField::kClipMaxCount,
        MeasurementField::kPeakRise,     MeasurementField::kPeakFall,
        MeasurementField::kRmsRise,      MeasurementField::kRmsFall};
    for (int i = 0; i < 6; ++i) {
      EffectChecks::Require(SameBits(host.shown[static_cast<int>(fields[i])], shown[i]),
                            "edit field shows the stored value");
    }
  }

  // What was saved loads back to the very same settings.
  host.SetSavedBytes(saved);
  host.loadWrites = true;
  effect->table->LoadState(effect);
  EffectChecks::Require(EffectChecks::SaveHoldsSettings(effect, host, panel) == saved,
                        "the saved state loads back unchanged");

  if (running) {
    // The loaded settings measure a block without fault.
    std::vector<double> samples(static_cast<size_t>(host.blockLength), 32768.0);
    quelmar::PinBuffer in{samples.data(), 0x02, 0, host.blockLength, host.blockLength};
    quelmar::PinBuffer* pins[2] = {&in, &in};
    EffectChecks::Require(effect->table->Process(effect, pins, pins, 0) == 1, "Process gives 1");
    effect->table->Stop(effect);
    EffectChecks::BuffersFollowRunning(plugin, 0);
  }
  quelmar::UnLoadEffect(effect);
  return 0;
}
