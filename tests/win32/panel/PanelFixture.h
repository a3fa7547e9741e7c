#pragma once
// A real effect object with its real panel, driven by a small in-process host that
// answers what construction and Start ask: 1024-sample blocks at 44100 Hz, 16-bit range.
#include <windows.h>

#include <gtest/gtest.h>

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

struct EffectDeleter {
  void operator()(quelmar::PlugIn* effect) const { effect->Destroy(true); }
};
using EffectPtr = std::unique_ptr<quelmar::PlugIn, EffectDeleter>;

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

class PanelTest : public testing::Test {
 protected:
  void SetUp() override {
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
