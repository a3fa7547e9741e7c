// The panel's display refresh through the real DLL, as the user sees it on the screen:
// what a refresh leaves there is exactly what a full repaint of the panel then shows,
// and what the panel draws afresh after it was hidden; a refresh with nothing new to
// show draws nothing and leaves nothing to paint; a change in one readout draws that
// readout alone; and a text the panel has shown before is not measured again.
//
// Every refresh here is one tick sent to the panel (WM_TIMER 1), and the running timer
// is killed after each, so that no tick of its own comes between.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "audiopath/ImportCallCounter.h"
#include "refhost/HostSession.h"
#include "settings/DisplaySettings.h"
#include "settings/SavedState.h"
#include "support/PaintRecorder.h"
#include "support/PanelDriver.h"
#include "support/TestEnvironment.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "tests/support/ParamName.h"

namespace {

using audiopath::ImportCallCounter;
using quelmar::SavedState;
using quelmar_test::PanelDriver;

constexpr int32_t kBlock = 1024;
constexpr int32_t kRate = 44100;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr int kSettle = 300;  // blocks, many times the smoothing's time constant
constexpr int kPeriod = 64;   // samples: divides the window, so every window reads alike

// What one channel plays: a sine of a peak level, or a constant beyond full scale that
// clips all along.
struct Signal {
  double peakDb;
  bool clipping;
};
constexpr Signal Sine(double peakDb) { return Signal{peakDb, false}; }
constexpr Signal kClipping = {0.0, true};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// The DLL's calls to functionName (without the DLL's name) since the counter's reset.
long CallsOf(const std::map<std::string, long>& calls, const std::string& functionName) {
  long n = 0;
  for (const auto& [name, count] : calls) {
    if (name.substr(name.find('!') + 1) == functionName) n += count;
  }
  return n;
}

// The calls among them that draw, put pixels on the screen or ask for a paint.
std::vector<std::string> DrawingCalls(const std::map<std::string, long>& calls) {
  static const char* const kUser32[] = {"BeginPaint",   "GetDC",          "GetDCEx",
                                        "GetWindowDC",  "InvalidateRect", "InvalidateRgn",
                                        "RedrawWindow", "UpdateWindow"};
  static const char* const kGdi32[] = {"BitBlt", "FillRect", "StretchBlt", "PatBlt"};
  std::vector<std::string> drawing;
  for (const auto& [name, count] : calls) {
    const std::string dll = Lower(name.substr(0, name.find('!')));
    const std::string function = name.substr(name.find('!') + 1);
    bool draws = dll == "gdiplus.dll";
    for (const char* f : kUser32) draws = draws || (dll == "user32.dll" && function == f);
    for (const char* f : kGdi32) draws = draws || (dll == "gdi32.dll" && function == f);
    if (draws) drawing.push_back(name + " x" + std::to_string(count));
  }
  return drawing;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

// An effect of the real DLL with its panel shown and running, its held maxima in the
// style given.
class PanelRefreshScreen : public ::testing::Test {
 protected:
  void Open(int32_t maxStyle) {
    refhost::HostConfig config;
    config.blockLength = kBlock;
    config.sampleRate = kRate;
    session_ = std::make_unique<refhost::HostSession>(testenv::Quelmar(), config);
    ASSERT_TRUE(session_->Load());
    panel_ = static_cast<HWND>(session_->effect().GetWindow());
    ASSERT_NE(panel_, nullptr);
    SavedState state;
    state.maxStylePeak = maxStyle;
    state.maxStyleRms = maxStyle;
    state.windowLength = static_cast<double>(kBlock) / kRate;
    std::vector<std::vector<uint8_t>> chunks;
    for (int c = 0; c < SavedState::kChunkCount; ++c) {
      std::vector<uint8_t> bytes(static_cast<size_t>(SavedState::ChunkBytes(c)));
      state.EncodeChunk(c, bytes.data());
      chunks.push_back(bytes);
    }
    session_->SetChunks(chunks);
    session_->LoadState();
    // Shown as a host shows it: the panel draws its scale when it is shown.
    SetWindowPos(panel_, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ShowWindow(panel_, SW_SHOWNOACTIVATE);
    session_->effect().Start();
    KillTimer(panel_, kRefreshTimer);
    quelmar_test::PumpFor(150);
  }
  void TearDown() override {
    if (session_ != nullptr && session_->loaded()) session_->effect().Stop();
    session_.reset();
  }

  void Play(Signal left, Signal right, int blocks) {
    testsupport::StereoBlock pins(refhost::abi::kFormatFloat64, sizeof(double), kBlock);
    const Signal signals[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
      const double amplitude = 32768.0 * std::pow(10.0, signals[c].peakDb / 20.0);
      for (int32_t i = 0; i < kBlock; ++i) {
        const double x = signals[c].clipping
                             ? 40000.0
                             : amplitude * std::sin(2.0 * 3.14159265358979323846 * i / kPeriod);
        std::memcpy(&pins.input(c)[8 * static_cast<size_t>(i)], &x, 8);
      }
    }
    for (int b = 0; b < blocks; ++b) session_->effect().Process(pins.inputs(), pins.outputs());
  }
  void Refresh() {
    SendMessageA(panel_, WM_TIMER, kRefreshTimer, 0);
    KillTimer(panel_, kRefreshTimer);  // the tick set it again
  }
  void FullRepaint() {
    // What uncovering the panel makes it do.
    RedrawWindow(panel_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  }
  // Hidden and shown again: the panel cleans its buffer, and the next refresh draws the
  // bars whatever they showed before.
  void HideAndShow() {
    ShowWindow(panel_, SW_HIDE);
    quelmar_test::PumpFor(100);
    ShowWindow(panel_, SW_SHOWNOACTIVATE);
    quelmar_test::PumpFor(150);
  }
  std::vector<uint32_t> Screen() const { return quelmar_test::ClientAreaOnScreen(panel_); }
  // The windows that have something left to paint: the panel and its children.
  std::vector<HWND> WaitingForPaint() const {
    std::vector<HWND> windows = {panel_};
    EnumChildWindows(panel_, CollectChild, reinterpret_cast<LPARAM>(&windows));
    std::vector<HWND> waiting;
    for (HWND w : windows) {
      if (GetUpdateRect(w, nullptr, FALSE)) waiting.push_back(w);
    }
    return waiting;
  }

  std::unique_ptr<refhost::HostSession> session_;
  HWND panel_ = nullptr;
};

size_t PixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return a.size() + b.size();
  size_t apart = 0;
  for (size_t i = 0; i < a.size(); ++i) apart += a[i] != b[i] ? 1 : 0;
  return apart;
}

struct RefreshCase {
  const char* name;
  int32_t maxStyle;
  Signal before[2];  // left, right: what the first refresh shows
  Signal after[2];   // what the refresh under test shows
  bool changes;      // whether the refresh under test has anything new to show
};

void PrintTo(const RefreshCase& c, std::ostream* out) { *out << c.name; }

const RefreshCase kRefreshCases[] = {
    {"levels_rising", quelmar::kMaxOff, {Sine(-40.0), Sine(-30.0)}, {Sine(-6.0), Sine(-3.0)}, true},
    {"levels_falling",
     quelmar::kMaxOff,
     {Sine(-3.0), Sine(-6.0)},
     {Sine(-30.0), Sine(-24.0)},
     true},
    // The maxima stay where the loud part left them, above the levels.
    {"maxima_held", quelmar::kMaxHold, {Sine(-3.0), Sine(-9.0)}, {Sine(-24.0), Sine(-30.0)}, true},
    // Full scale and beyond: the lines on the top row, the clip counters counting.
    {"clip_texts", quelmar::kMaxHold, {Sine(-12.0), Sine(-12.0)}, {kClipping, kClipping}, true},
    {"clipping_on", quelmar::kMaxHold, {kClipping, Sine(-1.0)}, {kClipping, Sine(-1.0)}, true},
    {"steady", quelmar::kMaxHold, {Sine(-12.0), Sine(-18.0)}, {Sine(-12.0), Sine(-18.0)}, false},
};

class RefreshPixels : public PanelRefreshScreen,
                      public ::testing::WithParamInterface<RefreshCase> {};

TEST_P(RefreshPixels, WhatARefreshShowsIsWhatAFullRepaintAndAFreshDrawingShow) {
  const RefreshCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open(c.maxStyle));
  Play(c.before[0], c.before[1], kSettle);
  Refresh();
  Play(c.after[0], c.after[1], kSettle);
  const std::vector<uint32_t> before = Screen();
  Refresh();
  const std::vector<uint32_t> refreshed = Screen();
  EXPECT_EQ(PixelsApart(before, refreshed) > 0, c.changes)
      << PixelsApart(before, refreshed) << " pixels changed";
  EXPECT_EQ(WaitingForPaint(), std::vector<HWND>{}) << "the refresh left a paint behind";

  FullRepaint();
  const std::vector<uint32_t> repainted = Screen();
  EXPECT_EQ(PixelsApart(refreshed, repainted), 0u) << "pixels a full repaint changed";

  // Nothing is played in between: the same levels drawn on a clean buffer.
  HideAndShow();
  Refresh();
  EXPECT_EQ(PixelsApart(Screen(), repainted), 0u) << "pixels a fresh drawing changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshPixels, ::testing::ValuesIn(kRefreshCases),
                         quelmar_test::ParamName());

TEST_F(PanelRefreshScreen, ARefreshWithNothingNewToShowDrawsNothing) {
  ASSERT_NO_FATAL_FAILURE(Open(quelmar::kMaxHold));
  Play(Sine(-12.0), Sine(-18.0), kSettle);
  Refresh();
  ImportCallCounter counter(testenv::Quelmar().module());
  ASSERT_TRUE(counter.Imports("gdiplus.dll", "GdipDrawString"));
  ASSERT_TRUE(counter.Imports("user32.dll", "GetDCEx"));
  const quelmar_test::PaintRecorder paints;
  ASSERT_TRUE(paints.hooked());

  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Play(Sine(-12.0), Sine(-18.0), 20);
    counter.Reset();
    Refresh();
    EXPECT_EQ(DrawingCalls(counter.Calls()), std::vector<std::string>{});
    EXPECT_EQ(paints.painted(), std::vector<HWND>{});
    EXPECT_EQ(WaitingForPaint(), std::vector<HWND>{});
  }
  // The same counting sees a refresh that does have something to show.
  Play(Sine(-30.0), Sine(-18.0), kSettle);
  counter.Reset();
  Refresh();
  const std::map<std::string, long> calls = counter.Calls();
  EXPECT_GT(CallsOf(calls, "GdipDrawString"), 0);
  EXPECT_EQ(CallsOf(calls, "GetDCEx"), 1);
}

// The left channel clips all along at a level that has settled, the right one plays a
// steady sine: from one refresh to the next only the left clip counter moves.
TEST_F(PanelRefreshScreen, AChangeInOneReadoutDrawsThatReadoutAlone) {
  ASSERT_NO_FATAL_FAILURE(Open(quelmar::kMaxHold));
  Play(kClipping, Sine(-6.0), kSettle);
  Refresh();
  const PanelDriver driver(panel_);
  const PanelDriver::Control* clip = driver.Find("clipReadout0");
  ASSERT_NE(clip, nullptr);
  ASSERT_NE(clip->hwnd, nullptr);
  RECT area{};
  GetWindowRect(clip->hwnd, &area);
  MapWindowPoints(nullptr, panel_, reinterpret_cast<POINT*>(&area), 2);

  ImportCallCounter counter(testenv::Quelmar().module());
  Play(kClipping, Sine(-6.0), 1);
  const std::vector<uint32_t> screenBefore = Screen();
  counter.Reset();
  Refresh();
  const std::map<std::string, long> calls = counter.Calls();
  const std::vector<uint32_t> screenAfter = Screen();

  // One text drawn into one back buffer, one copy of it to the screen.
  EXPECT_EQ(CallsOf(calls, "GdipCreateFromHDC"), 1);
  EXPECT_EQ(CallsOf(calls, "GdipDrawString"), 1);
  EXPECT_EQ(CallsOf(calls, "BitBlt"), 1);
  EXPECT_EQ(CallsOf(calls, "GetDCEx"), 1);
  RECT client{};
  GetClientRect(panel_, &client);
  size_t inside = 0;
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) {
      const size_t i = static_cast<size_t>(y) * client.right + x;
      if (screenBefore[i] == screenAfter[i]) continue;
      const POINT p{x, y};
      ASSERT_TRUE(PtInRect(&area, p)) << "pixel " << x << "," << y << " outside the readout";
      ++inside;
    }
  }
  EXPECT_GT(inside, 0u);
}

// Levels going back and forth between two readings: from the third refresh on, every
// readout text has been laid out before, and only the four level readouts are drawn (the
// scale, the labels and the clip counters are not).
TEST_F(PanelRefreshScreen, TextsShownBeforeAreNotMeasuredAgain) {
  ASSERT_NO_FATAL_FAILURE(Open(quelmar::kMaxOff));
  ImportCallCounter counter(testenv::Quelmar().module());
  ASSERT_TRUE(counter.Imports("gdiplus.dll", "GdipMeasureString"));
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const bool loud = i % 2 == 0;
    Play(Sine(loud ? -6.0 : -30.0), Sine(loud ? -9.0 : -33.0), kSettle);
    counter.Reset();
    Refresh();
    const std::map<std::string, long> calls = counter.Calls();
    EXPECT_EQ(CallsOf(calls, "GdipDrawString"), 4);
    // The first two readings are new to every line.
    EXPECT_EQ(CallsOf(calls, "GdipMeasureString"), i < 2 ? 4 : 0);
  }
}

}  // namespace
