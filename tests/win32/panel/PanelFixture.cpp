/*
 * Runs a plug-in inside the test process and lets tests feed it and read its panel. MakeEffect
 * creates the effect with FakeHost as its callback, which answers from constants and two globals,
 * the saved chunks and the sample range. The globals are shared by all effects and keep their
 * values until reset, so a test sets them before the call that reads them. ProcessSine pushes
 * audio in; PanelOf, TextOf and PanelPixel read back what the panel shows.
 */
#include "panel/PanelFixture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "host/HostProtocol.h"
#include "measure/PinBuffer.h"
#include "plugin/CreatePanel.h"
#include "settings/SavedState.h"

namespace quelmar_test {

namespace {

HostChunks g_chunks;
int32_t g_sampleRange = 1;

int32_t UJ_STDCALL FakeHost(quelmar::UJEffect*, int32_t op, int32_t value, void* data) {
  switch (op) {
    case quelmar::kGetStreamParam:
      return value == quelmar::kStreamBlockLength  ? kBlock
             : value == quelmar::kStreamSampleRate ? kRate
                                                   : 0;
    case quelmar::kGetSampleRange:
      return g_sampleRange;
    case quelmar::kGetStreamInfo:
      if (data != nullptr) static_cast<quelmar::StreamInfo*>(data)->blockLength = kBlock;
      return 0;
    case quelmar::kSaveChunk:
      if (data != nullptr && value > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        g_chunks.chunks.emplace_back(bytes, bytes + value);
      }
      return 0;
    case quelmar::kLoadChunk:
      // The cursor moves only when a chunk is handed over. A chunk shorter than the buffer fills
      // just its start: 4 bytes loaded into 8 leave the last 4 as they were.
      if (data != nullptr && value > 0 && g_chunks.loadWrites &&
          g_chunks.loadCursor < g_chunks.chunks.size()) {
        const std::vector<uint8_t>& chunk = g_chunks.chunks[g_chunks.loadCursor++];
        std::memcpy(data, chunk.data(), std::min(chunk.size(), static_cast<size_t>(value)));
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// This also sets loadWrites back to true, so a test that wants loads refused clears the flag after
// Reset or SetBytes.
void HostChunks::Reset() { *this = HostChunks{}; }

std::vector<uint8_t> HostChunks::Bytes() const {
  std::vector<uint8_t> all;
  for (const std::vector<uint8_t>& chunk : chunks) {
    all.insert(all.end(), chunk.begin(), chunk.end());
  }
  return all;
}

void HostChunks::SetBytes(const std::vector<uint8_t>& bytes) {
  Reset();
  size_t at = 0;
  // There are kChunkCount chunks whatever the input length. When bytes runs short, one chunk is
  // cut and those after it are empty; bytes beyond the last chunk are dropped.
  for (int c = 0; c < quelmar::SavedState::kChunkCount; ++c) {
    const size_t size = static_cast<size_t>(quelmar::SavedState::ChunkBytes(c));
    const size_t end = std::min(at + size, bytes.size());
    chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
}

HostChunks& Chunks() { return g_chunks; }

int32_t& HostSampleRange() { return g_sampleRange; }

EffectPtr MakeEffect(HWND parent) {
  return EffectPtr(quelmar::PlugIn::Create(FakeHost, 0, parent, &quelmar::CreatePanel));
}

quelmar::DialogVORK* PanelOf(const quelmar::PlugIn& effect) {
  const HWND window = static_cast<HWND>(effect.GetWindow());
  if (window == nullptr) return nullptr;
  // The base window keeps its object in the window's user data.
  auto* base = reinterpret_cast<quelmar::BaseWnd*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Null also when the user data is empty or the window is of another kind.
  return dynamic_cast<quelmar::DialogVORK*>(base);
}

void ProcessSine(quelmar::PlugIn& effect, double rmsDbfs, int blocks) {
  constexpr int kPeriod = 64;
  // A sine's peak is sqrt(2) times its RMS: -20 dBFS gives 32768 * 0.1 * 1.414, about 4634.
  const double amplitude = std::sqrt(2.0) * 32768.0 * std::pow(10.0, rmsDbfs / 20.0);
  std::vector<double> in(kBlock);
  std::vector<double> out(kBlock);
  for (int i = 0; i < kBlock; ++i) {
    // A block of 1024 holds 16 whole periods of 64, so repeating it leaves no jump at the seam.
    in[i] = amplitude * std::sin(2.0 * 3.14159265358979323846 * i / kPeriod);
  }
  quelmar::PinBuffer inputs[2] = {{in.data(), quelmar::kFormatFloat64, 0, kBlock, kBlock},
                                  {in.data(), quelmar::kFormatFloat64, 0, kBlock, kBlock}};
  quelmar::PinBuffer outputs[2] = {{out.data(), quelmar::kFormatFloat64, 0, kBlock, kBlock},
                                   {out.data(), quelmar::kFormatFloat64, 0, kBlock, kBlock}};
  const quelmar::PinBuffer* ins[2] = {&inputs[0], &inputs[1]};
  const quelmar::PinBuffer* outs[2] = {&outputs[0], &outputs[1]};
  for (int b = 0; b < blocks; ++b) effect.Process(ins, outs);
}

std::string TextOf(const quelmar::TextSlot& slot) {
  return slot.control != nullptr ? slot.control->text() : "<none>";
}

std::string TextOf(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

COLORREF PanelPixel(const quelmar::DialogVORK& panel, int x, int y) {
  return GetPixel(panel.memDc(), x, y);
}

}  // namespace quelmar_test
