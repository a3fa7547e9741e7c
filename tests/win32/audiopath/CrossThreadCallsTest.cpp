// The real DLL called by a host from a thread other than the one that created the
// effect and owns its panel, while that thread is blocked waiting for the call: Stop,
// LoadState, SaveState and UnLoadEffect must return without it. Once the panel's thread
// pumps again, the panel shows what the same calls made on its own thread show, and an
// effect unloaded from elsewhere takes its windows and their classes with it.
//
// Each panel is compared with a twin that the same calls reach on the panel's thread:
// the texts of the edits, the combos' selections, the refresh timer, and the client
// area's pixels (the bars' zones, the scale, the readouts) as they are on the screen.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "refhost/HostSession.h"
#include "settings/SavedState.h"
#include "support/PanelDriver.h"
#include "support/TestEnvironment.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "ui/toolkit/PrivateMessages.h"

namespace {

namespace abi = refhost::abi;
using quelmar::SavedState;
using quelmar_test::PanelDriver;
using Chunks = std::vector<std::vector<uint8_t>>;

constexpr DWORD kCallWaitMs = 5000;
constexpr UINT_PTR kRefreshTimer = 1;
constexpr char kPanelClass[] = "UJ_MYBASEWND_Quelmar";
constexpr char kTextLineClass[] = "UJ_TEXTLINEFX_Quelmare";

// Runs call on a thread of its own while this thread, the panel's, waits for it without
// pumping, as a host's blocked user-interface thread does. False when it has not
// returned within the wait; the thread is then let go by pumping, and left behind
// rather than joined if that does not free it either, so that the test ends.
bool ReturnsWithoutPanelThread(const std::function<void()>& call) {
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto caller = std::make_unique<std::thread>([&call, done] {
    call();
    SetEvent(done);
  });
  const bool returned = WaitForSingleObject(done, kCallWaitMs) == WAIT_OBJECT_0;
  if (!returned &&
      !quelmar_test::PumpUntil([done] { return WaitForSingleObject(done, 0) == WAIT_OBJECT_0; },
                               kCallWaitMs)) {
    caller->detach();
    return false;  // the event stays open for the thread left behind
  }
  caller->join();
  CloseHandle(done);
  return returned;
}

SavedState Decode(const Chunks& chunks) {
  std::array<uint8_t, SavedState::kTotalBytes> all = {};
  size_t at = 0;
  for (const std::vector<uint8_t>& chunk : chunks) {
    std::memcpy(all.data() + at, chunk.data(), chunk.size());
    at += chunk.size();
  }
  return SavedState::FromBytes(all);
}

Chunks Encode(const SavedState& state) {
  Chunks chunks;
  for (int c = 0; c < SavedState::kChunkCount; ++c) {
    std::vector<uint8_t> bytes(static_cast<size_t>(SavedState::ChunkBytes(c)));
    state.EncodeChunk(c, bytes.data());
    chunks.push_back(bytes);
  }
  return chunks;
}

struct LoadCase {
  const char* name;
  SavedState state;
  bool kept;  // whether the effect keeps it as it is, every value within its limits
};

SavedState Loaded(const double (&levels)[4], int32_t type, int32_t view, int32_t style,
                  double windowLength, int32_t clipCount, const double (&coefficients)[4]) {
  SavedState s;
  for (int i = 0; i < 4; ++i) s.levels[i] = levels[i];
  s.meterType = type;
  s.view = view;
  s.maxStylePeak = style;
  s.maxStyleRms = style;
  s.windowLength = windowLength;
  s.clipMaxCount = clipCount;
  s.peakRise = coefficients[0];
  s.peakFall = coefficients[1];
  s.rmsRise = coefficients[2];
  s.rmsFall = coefficients[3];
  return s;
}

void PrintTo(const LoadCase& load, std::ostream* out) { *out << load.name; }

// No case holds a falling maximum: a fall moves on its own timer while the panels are
// compared.
const LoadCase kLoads[] = {
    // Every setting away from its default: K-14 and RMS bars, whose zones then fill.
    {"EverySettingChanged",
     Loaded({-2.0, -10.0, -20.0, -70.0}, 2, 1, 1, 0.05, 7, {0.25, 0.5, 0.75, 0.3}), true},
    // Levels out of order and not a number, a type, view and style no combo lists,
    // measurements beyond their limits: each limited as the panel and the setters do.
    {"Damaged",
     Loaded({-30.0, -5.0, std::nan(""), -500.0}, 9, -1, 7, 10.0, 1000, {-1.0, 2.0, 0.5, 3.0}),
     false},
};

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// What the panel shows.
struct PanelView {
  std::vector<std::string> edits;   // "name=text"
  std::vector<std::string> combos;  // "name=item data"
  std::vector<uint32_t> pixels;     // the client area, row by row
};

PanelView Look(HWND panel) {
  PanelView view;
  const PanelDriver driver(panel);
  for (const PanelDriver::Control* edit : driver.Of(PanelDriver::Kind::kEdit)) {
    view.edits.push_back(std::string(edit->name) + "=" + driver.Text(*edit));
  }
  for (const PanelDriver::Control* combo : driver.Of(PanelDriver::Kind::kCombo)) {
    view.combos.push_back(std::string(combo->name) + "=" +
                          std::to_string(driver.SelectedData(*combo)));
  }
  view.pixels = quelmar_test::ClientAreaOnScreen(panel);
  return view;
}

size_t PixelsApart(const PanelView& a, const PanelView& b) {
  if (a.pixels.size() != b.pixels.size()) return a.pixels.size() + b.pixels.size();
  size_t apart = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) apart += a.pixels[i] != b.pixels[i] ? 1 : 0;
  return apart;
}

BOOL CALLBACK CollectWindow(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

// Whether the refresh timer is still set; killing it is the only way to ask.
bool RefreshTimerSet(HWND panel) { return KillTimer(panel, kRefreshTimer) != FALSE; }

// Two effects of the real DLL with their panels shown side by side, both created on
// this thread: "same" is called here, "elsewhere" from another thread while this one
// waits. Both play the same loud, clipping block, so that the bars show their zones.
class CrossThreadCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto* session : {&same_, &elsewhere_}) {
      *session = std::make_unique<refhost::HostSession>(testenv::Quelmar());
      ASSERT_TRUE((*session)->Load());
    }
    samePanel_ = static_cast<HWND>(same_->effect().GetWindow());
    elsewherePanel_ = static_cast<HWND>(elsewhere_->effect().GetWindow());
    ASSERT_NE(samePanel_, nullptr);
    ASSERT_NE(elsewherePanel_, nullptr);
    SetWindowPos(samePanel_, nullptr, 20, 20, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetWindowPos(elsewherePanel_, nullptr, 420, 20, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    for (auto* session : {&same_, &elsewhere_}) {
      (*session)->effect().Start();
      testsupport::ProcessConstant((*session)->effect(), 40000.0, 4096, 512);
    }
    quelmar_test::PumpMessages();
  }

  // A refresh of both panels now, as a tick of their timers draws it.
  void Refresh() {
    SendMessageA(samePanel_, WM_TIMER, kRefreshTimer, 0);
    SendMessageA(elsewherePanel_, WM_TIMER, kRefreshTimer, 0);
  }

  void ExpectSameView() {
    const PanelView reference = Look(samePanel_);
    const PanelView view = Look(elsewherePanel_);
    EXPECT_EQ(view.edits, reference.edits);
    EXPECT_EQ(view.combos, reference.combos);
    EXPECT_EQ(PixelsApart(view, reference), 0u) << "pixels that differ from the reference";
  }

  std::unique_ptr<refhost::HostSession> same_;
  std::unique_ptr<refhost::HostSession> elsewhere_;
  HWND samePanel_ = nullptr;
  HWND elsewherePanel_ = nullptr;
};

TEST_F(CrossThreadCalls, StopReturnsAndThePanelEndsAsAfterAStopOnItsOwnThread) {
  Refresh();
  const PanelView playing = Look(elsewherePanel_);

  same_->effect().Stop();
  // On the panel's thread everything happens inside the call.
  EXPECT_FALSE(RefreshTimerSet(samePanel_));

  ASSERT_TRUE(ReturnsWithoutPanelThread([this] { elsewhere_->effect().Stop(); }))
      << "Stop waited for the panel's thread";
  // The effect's own part is done at once: the host has the items off and silence.
  EXPECT_EQ(elsewhere_->ItemState(abi::kItemPeak), 0);
  EXPECT_EQ(elsewhere_->ItemState(abi::kItemRms), 0);
  EXPECT_EQ(elsewhere_->effect().ItemText(abi::kItemPeak), "L: -300.0  R: -300.0");

  quelmar_test::PumpMessages();
  EXPECT_FALSE(RefreshTimerSet(elsewherePanel_));
  const PanelView stopped = Look(elsewherePanel_);
  EXPECT_GT(PixelsApart(stopped, playing), 0u) << "the stop redrew nothing";
  ExpectSameView();
}

TEST_F(CrossThreadCalls, StartReturnsAndThePanelFollowsAsAfterAStartOnItsOwnThread) {
  same_->effect().Stop();
  elsewhere_->effect().Stop();
  quelmar_test::PumpMessages();
  const PanelView stopped = Look(elsewherePanel_);

  same_->effect().Start();
  ASSERT_TRUE(ReturnsWithoutPanelThread([this] { elsewhere_->effect().Start(); }))
      << "Start waited for the panel's thread";
  EXPECT_EQ(elsewhere_->ItemState(abi::kItemPeak), 1);
  EXPECT_EQ(elsewhere_->ItemState(abi::kItemRms), 1);
  for (auto* session : {&same_, &elsewhere_}) {
    testsupport::ProcessConstant((*session)->effect(), 40000.0, 4096, 512);
  }

  quelmar_test::PumpMessages();
  Refresh();
  EXPECT_GT(PixelsApart(Look(elsewherePanel_), stopped), 0u) << "the refresh drew nothing";
  ExpectSameView();
  EXPECT_TRUE(RefreshTimerSet(samePanel_));
  EXPECT_TRUE(RefreshTimerSet(elsewherePanel_));
}

class CrossThreadLoads : public CrossThreadCalls, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(CrossThreadLoads, LoadStateReturnsAndThePanelEndsAsLoadedOnItsOwnThread) {
  const Chunks chunks = Encode(GetParam().state);
  // A second state that leaves every display chunk alone: each is filled with what the
  // panel shows, or, from elsewhere, with what it is going to show.
  Chunks measurementsOnly = chunks;
  for (int c = SavedState::kLevels; c <= SavedState::kMaxStyleRms; ++c) {
    measurementsOnly[static_cast<size_t>(c)].clear();
  }
  Refresh();
  const PanelView before = Look(elsewherePanel_);

  same_->SetChunks(chunks);
  same_->LoadState();
  same_->SaveState();
  const Chunks savedSame = same_->chunks();
  if (GetParam().kept) {
    EXPECT_EQ(savedSame, chunks);
  }
  // Nothing waits for a pump on the panel's own thread: the edits and combos show what
  // was kept as the call returns.
  {
    const SavedState kept = Decode(savedSame);
    const PanelDriver driver(samePanel_);
    const struct {
      const char* edit;
      const char* format;
      double value;
    } shown[] = {
        {"maxLevelEdit", "%.1f", kept.levels[0]},
        {"alarmLevelEdit", "%.1f", kept.levels[1]},
        {"warningLevelEdit", "%.1f", kept.levels[2]},
        {"minLevelEdit", "%.1f", kept.levels[3]},
        {"winLengthEdit", "%.3f", kept.windowLength},
        {"clipCountEdit", "%.0f", static_cast<double>(kept.clipMaxCount)},
        {"peakRiseEdit", "%.2f", kept.peakRise},
        {"peakFallEdit", "%.2f", kept.peakFall},
        {"rmsRiseEdit", "%.2f", kept.rmsRise},
        {"rmsFallEdit", "%.2f", kept.rmsFall},
    };
    for (const auto& row : shown) {
      EXPECT_EQ(driver.Text(*driver.Find(row.edit)), Format(row.format, row.value)) << row.edit;
    }
    EXPECT_EQ(driver.SelectedData(*driver.Find("typeCombo")), kept.meterType);
    EXPECT_EQ(driver.SelectedData(*driver.Find("viewCombo")), kept.view);
    EXPECT_EQ(driver.SelectedData(*driver.Find("maxPeakCombo")), kept.maxStylePeak);
    EXPECT_EQ(driver.SelectedData(*driver.Find("maxRmsCombo")), kept.maxStyleRms);
  }
  same_->SetChunks(measurementsOnly);
  same_->LoadState();
  same_->SaveState();
  EXPECT_EQ(same_->chunks(), savedSame);

  Chunks savedElsewhere;
  ASSERT_TRUE(ReturnsWithoutPanelThread([&] {
    elsewhere_->SetChunks(chunks);
    elsewhere_->LoadState();
    elsewhere_->SetChunks(measurementsOnly);
    elsewhere_->LoadState();
    elsewhere_->SaveState();
    savedElsewhere = elsewhere_->chunks();
  })) << "LoadState or SaveState waited for the panel's thread";
  // Saved before the panel has shown any of it: what was loaded, not what it showed.
  EXPECT_EQ(savedElsewhere, savedSame);

  quelmar_test::PumpMessages();
  Refresh();
  EXPECT_GT(PixelsApart(Look(elsewherePanel_), before), 0u) << "the load redrew nothing";
  ExpectSameView();
  elsewhere_->SaveState();
  EXPECT_EQ(elsewhere_->chunks(), savedSame);
}

std::string CaseName(const ::testing::TestParamInfo<LoadCase>& param) { return param.param.name; }

INSTANTIATE_TEST_SUITE_P(States, CrossThreadLoads, ::testing::ValuesIn(kLoads), CaseName);

TEST_F(CrossThreadCalls, UnloadReturnsAndTheWindowsGoWithTheirClassesWhenThePanelPumps) {
  same_.reset();  // one effect left, so that its windows are the last of their classes
  const HINSTANCE module = static_cast<HINSTANCE>(testenv::Quelmar().module());
  std::vector<HWND> windows{elsewherePanel_};
  EnumChildWindows(elsewherePanel_, &CollectWindow, reinterpret_cast<LPARAM>(&windows));
  ASSERT_GE(windows.size(), 38u);  // the panel, its 4 combos, 10 edits and 23 text lines
  const PanelDriver driver(elsewherePanel_);
  const HWND clipReadout = driver.Find("clipReadout0")->hwnd;
  const HWND windowEdit = driver.Find("winLengthEdit")->hwnd;

  int32_t result = 0;
  ASSERT_TRUE(ReturnsWithoutPanelThread([&] { result = elsewhere_->Unload(); }))
      << "UnLoadEffect waited for the panel's thread";
  EXPECT_EQ(result, 1);

  // Before the panel's thread has pumped, a repaint, a refresh tick, a click on a
  // readout and Enter in an edit reach a panel that must still stand on its feet.
  RedrawWindow(elsewherePanel_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  SendMessageA(elsewherePanel_, WM_TIMER, kRefreshTimer, 0);
  SendMessageA(elsewherePanel_, quelmar::MSG_TEXT_CLICKED, 0,
               reinterpret_cast<LPARAM>(clipReadout));
  SendMessageA(elsewherePanel_, WM_COMMAND, MAKEWPARAM(VK_RETURN, quelmar::NOTIFY_EDIT_KEYDOWN),
               reinterpret_cast<LPARAM>(windowEdit));

  quelmar_test::PumpMessages();
  size_t alive = 0;
  for (HWND window : windows) alive += IsWindow(window) ? 1 : 0;
  EXPECT_EQ(alive, 0u) << "windows left of " << windows.size();
  WNDCLASSA found{};
  EXPECT_FALSE(GetClassInfoA(module, kPanelClass, &found));
  EXPECT_FALSE(GetClassInfoA(module, kTextLineClass, &found));
}

}  // namespace
