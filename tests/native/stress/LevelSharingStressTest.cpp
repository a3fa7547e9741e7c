// Two threads share the effect object as the host's would: the processing thread runs
// blocks through the operation table while this (the panel's) thread reads the level
// texts and the atomics, changes the smoothing coefficients and resets the clip
// counters. Built with ThreadSanitizer, which must report nothing.
//
// The signal is chosen so that every level the reader can see is known exactly: each
// window holds samples of one size besides a fixed set of full-scale samples, and the
// coefficients only ever take 0 (follow the window) or 1 (hold the level), so a
// smoothed level is always one of a handful of values. A torn read would show as a
// value outside that set.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/EntryPoints.h"
#include "host/PlugIn.h"
#include "measure/Log10.h"
#include "support/SampleFormat.h"

namespace {

using quelmar::LevelDetector;
using quelmar::PinBuffer;
using quelmar::PlugIn;
using quelmar_test::kFullScale16;

constexpr int32_t kBlock = 256;  // 4 blocks per 1024-sample window at 44100 Hz
constexpr int kRounds = 40;
constexpr int kBlocksPerRound = 250;  // 10,000 blocks in all
constexpr int kClipsPerBlock = 3;     // runs of 3 and 6 full-scale samples, clipMaxCount 3
constexpr int kResetsPerRound = 5;

int32_t UJ_STDCALL Host(quelmar::UJEffect*, int32_t op, int32_t value, void* data) {
  switch (op) {
    case quelmar::kGetStreamParam:
      return value == quelmar::kStreamBlockLength ? kBlock : 44100;
    case quelmar::kGetSampleRange:
      return 1;
    case quelmar::kGetStreamInfo:
      static_cast<quelmar::StreamInfo*>(data)->blockLength = kBlock;
      return 0;
    default:
      return 0;
  }
}

// A block whose samples are ±fullScale·2^-m, with full-scale runs at 10..12 and
// 100..105 and nothing full-scale at either end, so that no run crosses blocks.
std::vector<double> Block(int m) {
  std::vector<double> s(kBlock);
  const double a = std::ldexp(kFullScale16, -m);
  for (size_t i = 0; i < s.size(); ++i) s[i] = (i % 2 == 0) ? a : -a;
  for (size_t i : {10, 11, 12, 100, 101, 102, 103, 104, 105}) s[i] = kFullScale16;
  return s;
}

// The sample size of window w on a channel: m cycles through 1, 2, 3.
int AmplitudeStep(int window, int channel) { return 1 + (window + channel) % 3; }

// Every value a level may hold, to the bit: not measured, the start level, and the
// window levels, through the detector's own logarithm.
std::vector<double> PossibleLevels() {
  std::vector<double> levels = {-300.0, 20.0 * std::log10(1.0 / kFullScale16),
                                10.0 * quelmar::Log10::Of(1.0 + 1e-15)};  // peak: full scale
  for (int m = 1; m <= 3; ++m) {
    // 36 full-scale samples and 988 of size 2^-m per window; every partial sum is exact.
    const double meanPower = (36.0 + 988.0 * std::ldexp(1.0, -2 * m)) / 1024.0;
    levels.push_back(10.0 * quelmar::Log10::Of(meanPower + 1e-15));
  }
  return levels;
}

bool IsOneOf(double value, const std::vector<double>& allowed) {
  for (double a : allowed) {
    if (std::memcmp(&a, &value, sizeof a) == 0) return true;
  }
  return false;
}

class Lcg {
 public:
  uint32_t Next() { return state_ = state_ * 1664525u + 1013904223u; }

 private:
  uint32_t state_ = 12345u;
};

TEST(LevelSharingStress, ReaderSeesOnlyWholeLevelsAndNoClipIsLost) {
  // No panel factory: the effect runs without a panel.
  quelmar::UJEffect* effect = quelmar::LoadEffect(nullptr, &Host, 0, nullptr);
  ASSERT_NE(effect, nullptr);
  PlugIn& plugin = *static_cast<PlugIn*>(effect);
  effect->table->Start(effect);

  // The settings' setters write the detectors' coefficients directly while processing
  // runs; the settings code is not here yet, so the test reaches the detectors itself.
  auto detector = [&plugin](int c) -> LevelDetector& {
    return const_cast<LevelDetector&>(plugin.detector(c));
  };
  for (int c = 0; c < 2; ++c) {
    detector(c).SetPeakRise(0.0);
    detector(c).SetPeakFall(0.0);
    detector(c).SetRmsRise(0.0);
    detector(c).SetRmsFall(0.0);
  }

  const std::vector<double> possible = PossibleLevels();
  std::set<std::string> possibleTexts;
  for (double l : possible) {
    for (double r : possible) {
      char text[64];
      std::snprintf(text, sizeof text, "L: %.1f  R: %.1f", l, r);
      possibleTexts.insert(text);
    }
  }

  std::atomic<int> blocksDone{0};
  std::atomic<int> pausedAfter{-1};
  std::atomic<int> resumeAfter{-1};

  std::thread processing([&] {
    const std::vector<double> blocks[4] = {{}, Block(1), Block(2), Block(3)};
    std::vector<double> out[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
    for (int r = 0; r < kRounds; ++r) {
      for (int i = 0; i < kBlocksPerRound; ++i) {
        const int b = r * kBlocksPerRound + i;
        PinBuffer in[2], outPins[2];
        for (int c = 0; c < 2; ++c) {
          const auto& samples = blocks[AmplitudeStep(b / 4, c)];
          in[c] = PinBuffer{const_cast<double*>(samples.data()), 0x02, 0, kBlock, kBlock};
          outPins[c] = PinBuffer{out[c].data(), 0x02, 0, kBlock, kBlock};
        }
        PinBuffer* inputs[2] = {&in[0], &in[1]};
        PinBuffer* outputs[2] = {&outPins[0], &outPins[1]};
        effect->table->Process(effect, inputs, outputs, 0);
        blocksDone.store(b + 1, std::memory_order_release);
      }
      pausedAfter.store(r, std::memory_order_release);
      while (resumeAfter.load(std::memory_order_acquire) != r) std::this_thread::yield();
    }
  });

  Lcg random;
  long reads = 0;
  long badLevels = 0;
  long badTexts = 0;
  std::string firstBad;
  int racingResets = 0;
  int countFailures = 0;
  int lastCount[2] = {0, 0};

  for (int r = 0; r < kRounds; ++r) {
    const int end = (r + 1) * kBlocksPerRound;
    // Two rounds in three reset the counters several times while blocks are being
    // processed; every third round has no reset, so its count must grow exactly.
    std::vector<int> resetAt;
    if (r % 3 != 0) {
      for (int i = 0; i < kResetsPerRound; ++i) {
        resetAt.push_back(r * kBlocksPerRound + static_cast<int>(random.Next() % kBlocksPerRound));
      }
      std::sort(resetAt.begin(), resetAt.end());
    }
    size_t resetsDone = 0;
    int before = 0;
    int after = 0;

    for (;;) {
      if (resetsDone < resetAt.size() &&
          blocksDone.load(std::memory_order_acquire) >= resetAt[resetsDone]) {
        // The reader notices a finished block at once; a random wait moves the reset
        // to any point of the next block, also into its clip counting.
        for (uint32_t wait = random.Next() % 3000; wait > 0; --wait) {
          (void)blocksDone.load(std::memory_order_relaxed);
        }
        before = blocksDone.load(std::memory_order_acquire);
        plugin.levels().ResetClipCounts();
        after = blocksDone.load(std::memory_order_acquire);
        ++resetsDone;
        if (before < end) ++racingResets;
        continue;
      }
      if (pausedAfter.load(std::memory_order_acquire) == r) break;

      for (int c = 0; c < 2; ++c) {
        for (double v : {plugin.levels().GetPeakDb(c), plugin.levels().GetRmsDb(c)}) {
          ++reads;
          if (!IsOneOf(v, possible)) {
            if (badLevels++ == 0) firstBad = "level " + std::to_string(v);
          }
        }
        (void)plugin.levels().GetClipCount(c);
      }
      for (int32_t id : {quelmar::kItemPeak, quelmar::kItemRms}) {
        char text[1024];
        effect->table->GetItemData(effect, id, text);
        if (possibleTexts.count(text) == 0) {
          if (badTexts++ == 0) firstBad = std::string("text ") + text;
        }
      }
      const uint32_t pick = random.Next();
      if (pick % 8 == 0) {
        LevelDetector& d = detector(static_cast<int>((pick >> 3) & 1));
        const double value = ((pick >> 4) & 1) ? 1.0 : 0.0;
        switch ((pick >> 5) % 4) {
          case 0:
            d.SetPeakRise(value);
            break;
          case 1:
            d.SetPeakFall(value);
            break;
          case 2:
            d.SetRmsRise(value);
            break;
          case 3:
            d.SetRmsFall(value);
            break;
        }
      }
    }

    // The processing thread waits: the counts are settled.
    for (int c = 0; c < 2; ++c) {
      const int count = plugin.levels().GetClipCount(c);
      bool ok;
      if (resetsDone > 0) {
        // Against the last reset: blocks finished before it began are cleared; those
        // started after the reader saw `after` blocks done all count; the one in
        // between may go either way.
        const int most = (end - before) * kClipsPerBlock;
        const int least = std::max(0, end - after - 1) * kClipsPerBlock;
        ok = count >= least && count <= most;
      } else {
        ok = count == lastCount[c] + kBlocksPerRound * kClipsPerBlock;
      }
      if (!ok && countFailures++ == 0) {
        ADD_FAILURE() << "round " << r << ", channel " << c << ": " << count << " clips (last "
                      << lastCount[c] << ", reset between blocks " << before << " and " << after
                      << ")";
      }
      lastCount[c] = count;
    }
    // Now and then a reset while nothing runs: the next round counts from 0.
    if (r % 4 == 3 && r + 1 < kRounds) {
      plugin.levels().ResetClipCounts();
      EXPECT_EQ(plugin.levels().GetClipCount(0), 0);
      EXPECT_EQ(plugin.levels().GetClipCount(1), 0);
      lastCount[0] = lastCount[1] = 0;
    }
    resumeAfter.store(r, std::memory_order_release);
  }
  processing.join();

  EXPECT_EQ(blocksDone.load(), kRounds * kBlocksPerRound);
  EXPECT_EQ(badLevels, 0) << firstBad;
  EXPECT_EQ(badTexts, 0) << firstBad;
  EXPECT_EQ(countFailures, 0);
  EXPECT_GT(reads, 0);
  std::printf("%ld level reads, %d resets while processing ran\n", reads, racingResets);

  // The last round had no reset, so its check above was exact; Stop keeps the counts.
  effect->table->Stop(effect);
  EXPECT_EQ(plugin.levels().GetClipCount(0), lastCount[0]);
  EXPECT_EQ(plugin.levels().GetClipCount(1), lastCount[1]);
  EXPECT_EQ(quelmar::UnLoadEffect(effect), 1);
}

}  // namespace
