// The real DLL with its real panel: a processing thread runs at least 10,000 blocks of
// clipping audio through the reference host, which holds Process back between the
// reconfigure notices, while this thread, which owns the panel, pumps its messages so
// that the refresh timer draws, loads saved states that change the window length and
// the coefficients, clicks the clip readouts and reads the level texts. Every level
// text read is whole and in the meter's range, and nothing crashes.
//
// The clip counts themselves cannot be read through the DLL; that no reset is lost is
// shown natively (PanelActionsStressTest).
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/EffectFixture.h"
#include "support/TestSupport.h"
#include "ui/toolkit/PrivateMessages.h"

namespace {

namespace abi = refhost::abi;
using testsupport::StereoBlock;

constexpr int32_t kBlock = 256;
constexpr int kBlocks = 10000;
constexpr int kRefreshes = 3;  // refresh ticks the panel must have seen
constexpr double kFull = 32768.0;

// The saved state's chunks: 6 is the window length, 9 to 12 the coefficients (from 1).
void PutDouble(std::vector<uint8_t>& chunk, double v) {
  chunk.resize(8);
  std::memcpy(chunk.data(), &v, 8);
}

bool WholeText(const std::string& text) {
  double left = 0.0, right = 0.0;
  if (!testsupport::ParseLevels(text, &left, &right)) return false;
  for (double v : {left, right}) {
    if (!(v == -300.0 || (v >= -150.0 && v <= 2.0))) return false;
  }
  return true;
}

TEST(PanelThreads, ProcessingRunsWhileThePanelRefreshesLoadsStatesAndResetsClips) {
  refhost::HostSession session(testenv::Quelmar(),
                               refhost::HostConfig{kBlock, 44100, abi::kRange16});
  ASSERT_TRUE(session.Load());
  const refhost::EffectInstance& effect = session.effect();

  session.SaveState();
  const std::vector<std::vector<uint8_t>> saved = session.chunks();
  ASSERT_EQ(saved.size(), 11u);
  std::vector<std::vector<std::vector<uint8_t>>> states;
  for (const double window : {0.005, 0.0232, 0.3}) {
    std::vector<std::vector<uint8_t>> s = saved;
    PutDouble(s[5], window);
    PutDouble(s[7], 0.0);
    PutDouble(s[8], window);
    PutDouble(s[9], 1.0 - window);
    PutDouble(s[10], 0.5);
    states.push_back(s);
  }

  effect.Start();
  const HWND panel = static_cast<HWND>(effect.GetWindow());
  ASSERT_NE(panel, nullptr);
  // The left clip readout sits at (2, 15), 40 by 14, in the panel's client area.
  const HWND clipReadout = ChildWindowFromPointEx(panel, POINT{22, 22}, CWP_ALL);
  char className[64] = {};
  GetClassNameA(clipReadout, className, sizeof className);
  ASSERT_STREQ(className, "UJ_TEXTLINEFX_Quelmare");

  StereoBlock block(abi::kFormatFloat64, 8, kBlock);
  for (int c = 0; c < 2; ++c) {
    for (int32_t i = 0; i < kBlock; ++i) {
      const bool over = (i >= 10 && i <= 12) || (i >= 100 && i <= 105);
      const double v = over ? 1.25 * kFull : (i % 2 == 0 ? kFull / 2 : -kFull / 2);
      std::memcpy(&block.input(c)[8 * i], &v, 8);
    }
  }
  std::atomic<int> blocksDone{0};
  std::atomic<bool> enough{false};
  std::thread processing([&] {
    while (!enough.load() || blocksDone.load() < kBlocks) {
      session.Process(block.inputs(), block.outputs());
      blocksDone.fetch_add(1);
    }
  });

  int refreshes = 0;
  long reads = 0;
  long torn = 0;
  std::string firstTorn;
  int loads = 0;
  int resets = 0;
  uint32_t random = 7u;
  while (refreshes < kRefreshes || blocksDone.load() < kBlocks) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER && msg.hwnd == panel && msg.wParam == 1) ++refreshes;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    for (int32_t id : {abi::kItemPeak, abi::kItemRms}) {
      const std::string text = effect.ItemText(id);
      ++reads;
      if (!WholeText(text) && torn++ == 0) firstTorn = text;
    }
    random = random * 1664525u + 1013904223u;
    const uint32_t pick = (random >> 8) % 32;
    if (pick == 0) {
      session.SetChunks(states[(random >> 16) % states.size()]);
      session.LoadState();
      ++loads;
    } else if (pick < 4) {
      SendMessageA(panel, quelmar::MSG_TEXT_CLICKED, 0, reinterpret_cast<LPARAM>(clipReadout));
      ++resets;
    }
  }
  enough.store(true);
  processing.join();

  EXPECT_EQ(torn, 0) << "first: \"" << firstTorn << "\"";
  EXPECT_GE(refreshes, kRefreshes);
  EXPECT_GT(loads, 0);
  EXPECT_TRUE(session.protocolErrors().empty());
  std::printf("%d blocks, %d refreshes, %ld level texts read, %d states loaded, %d clip resets\n",
              blocksDone.load(), refreshes, reads, loads, resets);
  effect.Stop();
  EXPECT_EQ("L: -300.0  R: -300.0", effect.ItemText(abi::kItemPeak));
}

}  // namespace
