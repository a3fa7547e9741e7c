#include "measure/LevelRecord.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using quelmar::LevelRecord;

TEST(LevelRecord, StartsSilentWithoutClips) {
  LevelRecord r;
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(r.GetPeakDb(c), -300.0);
    EXPECT_EQ(r.GetRmsDb(c), -300.0);
    EXPECT_EQ(r.GetClipCount(c), 0);
    EXPECT_EQ(r.clip[c].run.load(), 0);
  }
}

TEST(LevelRecord, OnlyChannelsZeroAndOneHaveLevels) {
  LevelRecord r;
  r.Publish(0, -1.5, -4.5);
  r.Publish(1, -2.5, -5.5);
  EXPECT_EQ(r.GetPeakDb(0), -1.5);
  EXPECT_EQ(r.GetRmsDb(0), -4.5);
  EXPECT_EQ(r.GetPeakDb(1), -2.5);
  EXPECT_EQ(r.GetRmsDb(1), -5.5);
  for (int channel :
       {-1, 2, 3, 100, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(r.GetPeakDb(channel), -300.0);
    EXPECT_EQ(r.GetRmsDb(channel), -300.0);
    EXPECT_EQ(r.GetClipCount(channel), 0);
  }
}

TEST(LevelRecord, ResetClearsCountsAtOnceAndTheRunAtTheNextBlock) {
  LevelRecord r;
  // A block on each channel ended in the middle of a run, after some clips.
  r.FinishClips(0, r.TakeRun(0) + 2, 5);
  r.FinishClips(1, r.TakeRun(1) + 1, 3);

  r.ResetClipCounts();
  EXPECT_EQ(r.GetClipCount(0), 0);
  EXPECT_EQ(r.GetClipCount(1), 0);
  // The run belongs to the processing side, which has not started a block yet.
  EXPECT_EQ(r.clip[0].run.load(), 2);

  // Its next block starts without the run, on each channel by itself.
  EXPECT_EQ(r.TakeRun(0), 0);
  EXPECT_EQ(r.clip[0].run.load(), 0);
  r.FinishClips(0, 1, 0);
  EXPECT_EQ(r.TakeRun(0), 1);  // one reset drops one run, not every later one
  EXPECT_EQ(r.TakeRun(1), 0);

  // Clips counted after the reset are all kept.
  r.FinishClips(0, 0, 4);
  EXPECT_EQ(r.GetClipCount(0), 4);
}

TEST(LevelRecord, TwoResetsBeforeABlockDropTheRunOnce) {
  LevelRecord r;
  r.FinishClips(0, 2, 1);
  r.ResetClipCounts();
  r.ResetClipCounts();
  EXPECT_EQ(r.TakeRun(0), 0);
  r.FinishClips(0, 2, 0);
  EXPECT_EQ(r.TakeRun(0), 2);
}

}  // namespace
