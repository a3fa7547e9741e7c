#pragma once
// A real effect object with its real panel, driven by a small in-process host that
// answers what construction and Start ask: 1024-sample blocks at 44100 Hz, the 16-bit
// range unless a test asks for the 32-bit one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/PlugIn.h"
#include "support/WindowTestSupport.h"
#include "ui/panel/DialogVORK.h"

namespace quelmar_test {

constexpr int kBlock = 1024;
constexpr int kRate = 44100;
constexpr COLORREF kPanelBack = RGB(40, 40, 40);

// What the fake host answers GetSampleRange: 1 (the 16-bit range) unless a test sets 2.
int32_t& HostSampleRange();

// The host's side of the saved state, shared by every effect the fake host serves:
// SaveChunk appends a chunk, LoadChunk hands the chunks back in sequence (as much as
// the effect's buffer takes). Past the last chunk, or with loadWrites clear, LoadChunk
// leaves the buffer untouched, as a host with nothing to restore does.
struct HostChunks {
  std::vector<std::vector<uint8_t>> chunks;
  size_t loadCursor = 0;
  bool loadWrites = true;

  void Reset();
  // All chunks one after the other.
  std::vector<uint8_t> Bytes() const;
  // Replaces the chunks with bytes cut into the effect's chunk sizes, ready to load.
  void SetBytes(const std::vector<uint8_t>& bytes);
};
HostChunks& Chunks();

struct EffectDeleter {
  void operator()(quelmar::PlugIn* effect) const { effect->Destroy(true); }
};
using EffectPtr = std::unique_ptr<quelmar::PlugIn, EffectDeleter>;

// One of the panel's edits by its accessor, for tables of cases.
using EditOf = const quelmar::EditSlot& (quelmar::DialogVORK::*)() const;

// LoadEffect with the fake host; parent is the host's window.
EffectPtr MakeEffect(HWND parent = nullptr);
// The panel behind the effect's window.
quelmar::DialogVORK* PanelOf(const quelmar::PlugIn& effect);

// Runs blocks of a sine of the given RMS level (dBFS, 16-bit range) through Process on
// both channels; its period divides the detector window, so every window measures it
// exactly.
void ProcessSine(quelmar::PlugIn& effect, double rmsDbfs, int blocks);

std::string TextOf(const quelmar::TextSlot& slot);
std::string TextOf(HWND window);
// A pixel of the panel's back buffer, as 0x00RRGGBB.
COLORREF PanelPixel(const quelmar::DialogVORK& panel, int x, int y);

// The meter type as the panel's combo names it, for the names of test cases.
inline const char* MeterTypeName(int32_t type) {
  switch (type) {
    case quelmar::kMeterCustom:
      return "Custom";
    case quelmar::kMeterK20:
      return "K20";
    case quelmar::kMeterK14:
      return "K14";
    case quelmar::kMeterK12:
      return "K12";
  }
  return "unknown";
}

class PanelTest : public testing::Test {
 protected:
  void SetUp() override {
    Chunks().Reset();
    HostSampleRange() = 1;
    effect = MakeEffect();
    ASSERT_NE(effect, nullptr);
    panel = PanelOf(*effect);
    ASSERT_NE(panel, nullptr);
  }
  void TearDown() override {
    panel = nullptr;
    effect.reset();
  }

  EffectPtr effect;
  quelmar::DialogVORK* panel = nullptr;
};

}  // namespace quelmar_test
