// The processing thread runs 10,000 blocks of clipping audio while this thread, as the
// panel's would, reads the levels and level texts, changes the coefficients and the
// window length, resets the clip counters and loads saved states. The host is the fake
// host behind a gate: as a real host, it starts no Process call between
// BeginReconfigure and EndReconfigure, and BeginReconfigure waits for a call in
// progress. Built with ThreadSanitizer, which must report nothing.
//
// No level read may be torn or out of the meter's range, and no reset may be lost: the
// count read after a reset holds no more clips than the blocks since it can give.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/EntryPoints.h"
#include "host/PlugIn.h"
#include "support/FakeHost.h"
#include "support/SampleFormat.h"

namespace {

using quelmar::PinBuffer;
using quelmar::PlugIn;
using quelmar_test::FakeHost;
using quelmar_test::kFullScale16;

constexpr int32_t kBlock = 256;
constexpr int kBlocks = 10000;
constexpr int kClipsPerBlock = 3;  // runs of 3 and 6 over full scale, clip count 3
constexpr double kOver = 1.25 * kFullScale16;
// The loudest window: the over-full-scale runs' peak.
const double kHighestDb = 20.0 * std::log10(1.25) + 1e-9;

// The host's side of the reconfigure notices.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool reconfiguring = false;
  bool processing = false;
  int begins = 0;
  int ends = 0;
  bool nested = false;  // a second BeginReconfigure before the end of the first
};
Gate gate;

int32_t UJ_STDCALL GatedHost(quelmar::UJEffect* effect, int32_t op, int32_t value, void* data) {
  if (op == quelmar::kBeginReconfigure) {
    std::unique_lock<std::mutex> lock(gate.mutex);
    if (gate.reconfiguring) gate.nested = true;
    gate.reconfiguring = true;
    ++gate.begins;
    gate.changed.wait(lock, [] { return !gate.processing; });
  } else if (op == quelmar::kEndReconfigure) {
    {
      std::lock_guard<std::mutex> lock(gate.mutex);
      gate.reconfiguring = false;
      ++gate.ends;
    }
    gate.changed.notify_all();
  }
  return FakeHost::Callback(effect, op, value, data);
}

// Alternating ±half scale with runs over full scale at 10..12 and 100..105.
std::vector<double> ClippingBlock() {
  std::vector<double> s(kBlock);
  for (size_t i = 0; i < s.size(); ++i) s[i] = (i % 2 == 0) ? kFullScale16 / 2 : -kFullScale16 / 2;
  for (size_t i : {10, 11, 12, 100, 101, 102, 103, 104, 105}) s[i] = kOver;
  return s;
}

bool Whole(double level) { return level == -300.0 || (level >= -150.0 && level <= kHighestDb); }

class Lcg {
 public:
  uint32_t Next() { return state_ = state_ * 1664525u + 1013904223u; }
  double Unit() { return (Next() >> 8) / 16777216.0; }

 private:
  uint32_t state_ = 2024u;
};

TEST(PanelActionsStress, LevelsStayWholeAndResetsHoldWhileThePanelChangesSettings) {
  FakeHost host;
  host.blockLength = kBlock;
  host.streamBlockLength = kBlock;
  quelmar::UJEffect* effect = quelmar::LoadEffect(&FakeHost::CreatePanel, &GatedHost, 0, nullptr);
  ASSERT_NE(effect, nullptr);
  PlugIn& plugin = *static_cast<PlugIn*>(effect);

  // Three saved states to load while running: other windows and coefficients, the same
  // clip count.
  std::vector<std::vector<uint8_t>> states;
  for (const double window : {0.005, 0.0232, 0.3}) {
    plugin.SetWindowLength(window);
    plugin.SetPeakFall(window);
    plugin.SetRmsRise(1.0 - window);
    host.chunks.clear();
    effect->table->SaveState(effect);
    states.push_back(host.SavedBytes());
  }
  effect->table->Start(effect);
  host.Clear();

  std::atomic<int> blocksDone{0};
  std::thread processing([&] {
    const std::vector<double> samples = ClippingBlock();
    std::vector<double> out[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
    for (int b = 0; b < kBlocks; ++b) {
      PinBuffer in[2], outPins[2];
      for (int c = 0; c < 2; ++c) {
        in[c] = PinBuffer{const_cast<double*>(samples.data()), 0x02, 0, kBlock, kBlock};
        outPins[c] = PinBuffer{out[c].data(), 0x02, 0, kBlock, kBlock};
      }
      PinBuffer* inputs[2] = {&in[0], &in[1]};
      PinBuffer* outputs[2] = {&outPins[0], &outPins[1]};
      {
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [] { return !gate.reconfiguring; });
        gate.processing = true;
      }
      effect->table->Process(effect, inputs, outputs, 0);
      {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.processing = false;
      }
      gate.changed.notify_all();
      blocksDone.store(b + 1, std::memory_order_release);
    }
  });

  Lcg random;
  long reads = 0;
  long tornReads = 0;
  std::string firstTorn;
  int resets = 0;
  int lostResets = 0;
  std::string firstLost;
  int windowChanges = 0;
  int loads = 0;
  int resetAt = -1;  // blocks done when the last reset began

  auto check = [&](double level, const char* what) {
    ++reads;
    if (!Whole(level) && tornReads++ == 0)
      firstTorn = std::string(what) + " " + std::to_string(level);
  };

  while (blocksDone.load(std::memory_order_acquire) < kBlocks) {
    for (int c = 0; c < 2; ++c) {
      check(plugin.levels().GetPeakDb(c), "peak");
      check(plugin.levels().GetRmsDb(c), "RMS");
    }
    for (int32_t id : {quelmar::kItemPeak, quelmar::kItemRms}) {
      char text[1024];
      effect->table->GetItemData(effect, id, text);
      double left = 0.0, right = 0.0;
      if (std::sscanf(text, "L: %lf  R: %lf", &left, &right) != 2) {
        if (tornReads++ == 0) firstTorn = std::string("text ") + text;
      } else {
        for (double shown : {left, right}) {
          ++reads;
          // The texts round to one decimal.
          const bool whole =
              shown == -300.0 || (shown >= -150.0 && shown <= std::round(kHighestDb * 10) / 10);
          if (!whole && tornReads++ == 0) firstTorn = std::string("text ") + text;
        }
      }
    }
    if (resetAt >= 0) {
      for (int c = 0; c < 2; ++c) {
        const int count = plugin.levels().GetClipCount(c);
        const int done = blocksDone.load(std::memory_order_acquire);
        // Clips of the block in progress at the reset, and of the one in progress now,
        // may be in the count besides those of the blocks finished in between.
        const int most = (done - resetAt + 2) * kClipsPerBlock;
        if ((count < 0 || count > most) && lostResets++ == 0) {
          firstLost = std::to_string(count) + " clips " + std::to_string(done - resetAt) +
                      " blocks after a reset";
        }
      }
    }

    const uint32_t pick = random.Next() % 64;
    if (pick < 8) {
      const double v = random.Unit();
      switch (pick % 4) {
        case 0:
          plugin.SetPeakRise(v);
          break;
        case 1:
          plugin.SetPeakFall(v);
          break;
        case 2:
          plugin.SetRmsRise(v);
          break;
        case 3:
          plugin.SetRmsFall(v);
          break;
      }
    } else if (pick < 10) {
      plugin.SetWindowLength(0.002 + 0.1 * random.Unit());
      ++windowChanges;
    } else if (pick < 14) {
      resetAt = blocksDone.load(std::memory_order_acquire);
      plugin.levels().ResetClipCounts();
      ++resets;
    } else if (pick == 14) {
      host.SetSavedBytes(states[random.Next() % states.size()]);
      effect->table->LoadState(effect);
      ++loads;
      host.Clear();
    }
  }
  processing.join();

  EXPECT_EQ(tornReads, 0) << firstTorn;
  EXPECT_EQ(lostResets, 0) << firstLost;
  EXPECT_FALSE(gate.nested);
  EXPECT_EQ(gate.begins, gate.ends);
  EXPECT_GT(reads, 0);
  EXPECT_GT(resets, 0);

  // Quiet now: a reset, then exactly the clips of the blocks after it.
  plugin.levels().ResetClipCounts();
  const std::vector<double> samples = ClippingBlock();
  std::vector<double> out(kBlock);
  for (int b = 0; b < 10; ++b) {
    PinBuffer in{const_cast<double*>(samples.data()), 0x02, 0, kBlock, kBlock};
    PinBuffer outPin{out.data(), 0x02, 0, kBlock, kBlock};
    PinBuffer* inputs[2] = {&in, &in};
    PinBuffer* outputs[2] = {&outPin, &outPin};
    effect->table->Process(effect, inputs, outputs, 0);
  }
  EXPECT_EQ(plugin.levels().GetClipCount(0), 10 * kClipsPerBlock);
  EXPECT_EQ(plugin.levels().GetClipCount(1), 10 * kClipsPerBlock);
  std::printf(
      "%ld level reads, %d resets, %d window changes (%d reconfigure notices), %d states "
      "loaded while %d blocks ran\n",
      reads, resets, windowChanges, gate.begins, loads, kBlocks);

  effect->table->Stop(effect);
  EXPECT_EQ(quelmar::UnLoadEffect(effect), 1);
}

}  // namespace
