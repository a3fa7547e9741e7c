/*
 * Pins down the saved form of the settings and the rules that limit them. The first three tests
 * take a SavedState through its 92-byte image, or one chunk of it, and back, checking exact bytes
 * rather than just values. The rest call the static SettingLimits functions with values inside, on
 * and beyond each limit. The two halves meet at NaN and at negative zero: decoding lets both
 * through unchanged, so the limits have to refuse the one and normalise the other.
 */
#include "settings/SavedState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "settings/SettingLimits.h"

namespace {

using quelmar::SavedState;
using quelmar::SettingLimits;

TEST(SavedStateTest, ElevenChunksOfNinetyTwoBytes) {
  // One 32-byte chunk for the four level doubles, then 4 bytes per int32 and 8 per double: 32 +
  // 4*4 + 8 + 4 + 4*8 = 92.
  const int32_t sizes[] = {32, 4, 4, 4, 4, 8, 4, 8, 8, 8, 8};
  int32_t total = 0;
  for (int c = 0; c < SavedState::kChunkCount; ++c) {
    EXPECT_EQ(SavedState::ChunkBytes(c), sizes[c]) << c;
    total += SavedState::ChunkBytes(c);
  }
  EXPECT_EQ(total, 92);
  // An index just outside either end has size 0 rather than being an error.
  EXPECT_EQ(SavedState::ChunkBytes(-1), 0);
  EXPECT_EQ(SavedState::ChunkBytes(11), 0);
}

TEST(SavedStateTest, BytesAreLittleEndianInTableOrder) {
  SavedState state;
  state.levels[0] = 1.0;    // 3FF0000000000000
  state.levels[1] = -2.0;   // C000000000000000
  state.levels[2] = 0.5;    // 3FE0000000000000
  state.levels[3] = -48.0;  // C048000000000000
  state.meterType = 1;
  state.view = -1;
  // Four different bytes make the order visible: this must come out as 4, 3, 2, 1. The -1 above
  // shows that a negative int32 is stored as two's complement, FF four times.
  state.maxStylePeak = 0x01020304;
  state.maxStyleRms = 2;
  state.windowLength = 0.25;  // 3FD0000000000000
  state.clipMaxCount = 100;
  state.peakRise = 0.0;
  state.peakFall = 1.0;
  state.rmsRise = -0.0;
  state.rmsFall = 0.75;  // 3FE8000000000000
  const auto bytes = state.Bytes();
  // The values are packed with no padding. The levels fill bytes 0 to 31, the four int32 values 32
  // to 47, windowLength 48 to 55 and clipMaxCount 56 to 59, so peakRise starts at 60, which is not
  // a multiple of 8. A plain copy of an aligned struct would not give this image.
  const uint8_t expected[92] = {
      0, 0, 0, 0,    0,    0,    0xF0, 0x3F, 0,   0, 0,    0,    0, 0, 0x00, 0xC0,
      0, 0, 0, 0,    0,    0,    0xE0, 0x3F, 0,   0, 0,    0,    0, 0, 0x48, 0xC0,
      1, 0, 0, 0,    0xFF, 0xFF, 0xFF, 0xFF, 4,   3, 2,    1,    2, 0, 0,    0,
      0, 0, 0, 0,    0,    0,    0xD0, 0x3F, 100, 0, 0,    0,    0, 0, 0,    0,
      0, 0, 0, 0,    0,    0,    0,    0,    0,   0, 0xF0, 0x3F, 0, 0, 0,    0,
      0, 0, 0, 0x80, 0,    0,    0,    0,    0,   0, 0xE8, 0x3F};
  EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);
  // Back again, every bit of every value, the sign of -0 included.
  const SavedState back = SavedState::FromBytes(bytes);
  EXPECT_EQ(back.Bytes(), bytes);
  // Asked through signbit because -0.0 == 0.0 holds, so comparing values would not notice a lost
  // sign.
  EXPECT_TRUE(std::signbit(back.rmsRise));
  EXPECT_EQ(back.maxStylePeak, 0x01020304);
}

TEST(SavedStateTest, NaNSurvivesDecodingForTheSettersToRefuse) {
  SavedState state;
  state.windowLength = std::numeric_limits<double>::quiet_NaN();
  uint8_t chunk[8];
  state.EncodeChunk(SavedState::kWindowLength, chunk);
  SavedState back;
  back.DecodeChunk(SavedState::kWindowLength, chunk);
  // isnan is the only usable check here, since NaN compares unequal even to itself.
  EXPECT_TRUE(std::isnan(back.windowLength));
}

struct LimitCase {
  double in;
  double window;
  double coefficient;
};

TEST(SettingLimitsTest, WindowLengthAndCoefficientsClampIncludingInfinities) {
  const double inf = std::numeric_limits<double>::infinity();
  // Each input goes through both clamps, window length to 0.002..2 and coefficient to 0..1. The
  // row for 0.001 tells them apart: it is raised to 0.002 as a window but kept as a coefficient.
  const LimitCase cases[] = {
      {5.0, 2.0, 1.0}, {0.0, 0.002, 0.0},     {-0.5, 0.002, 0.0}, {1.5, 1.5, 1.0},
      {0.5, 0.5, 0.5}, {0.001, 0.002, 0.001}, {inf, 2.0, 1.0},    {-inf, 0.002, 0.0},
      {2.0, 2.0, 1.0}, {1e300, 2.0, 1.0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(SettingLimits::WindowLength(c.in), c.window);
    EXPECT_EQ(SettingLimits::Coefficient(c.in), c.coefficient);
  }
}

TEST(SettingLimitsTest, ClipCountsAndTheirTruncation) {
  // Counts are held to 1..100, so zero and negative counts become 1, not 0.
  EXPECT_EQ(SettingLimits::ClipCount(0), 1);
  EXPECT_EQ(SettingLimits::ClipCount(250), 100);
  EXPECT_EQ(SettingLimits::ClipCount(INT32_MIN), 1);
  EXPECT_EQ(SettingLimits::ClipCount(7), 7);
  // Truncation goes toward zero, so -7.9 gives -7 and not -8. Values beyond int32 saturate at its
  // ends; a bare cast of 1e300 would be undefined behaviour in C++.
  EXPECT_EQ(SettingLimits::TruncateToCount(7.9), 7);
  EXPECT_EQ(SettingLimits::TruncateToCount(-7.9), -7);
  EXPECT_EQ(SettingLimits::TruncateToCount(1e300), INT32_MAX);
  EXPECT_EQ(SettingLimits::TruncateToCount(-1e300), INT32_MIN);
  EXPECT_EQ(SettingLimits::TruncateToCount(-std::numeric_limits<double>::infinity()), INT32_MIN);
}

TEST(SettingLimitsTest, EqualOrNotANumberIsNotTaken) {
  EXPECT_FALSE(SettingLimits::Takes(2.0, 2.0));
  EXPECT_FALSE(SettingLimits::Takes(2.0, std::numeric_limits<double>::quiet_NaN()));
  // Takes does not check ranges: 5.0 and infinity are both accepted here, although WindowLength
  // would clamp either to 2.0. Bringing the value into range is a separate step.
  EXPECT_TRUE(SettingLimits::Takes(2.0, 5.0));
  EXPECT_TRUE(SettingLimits::Takes(0.0, std::numeric_limits<double>::infinity()));
}

TEST(SettingLimitsTest, ZoneLevelsStayBetweenTheirNeighbours) {
  // Levels fall from index 0 to 3, and each is clamped to the levels beside it. The outer two have
  // a neighbour on one side only, so 48 bounds the top one and -196 the bottom one. For index 1
  // the range is -12..0: 3.0 becomes 0.0 and -30.0 becomes -12.0.
  const double levels[4] = {0.0, -6.0, -12.0, -48.0};
  EXPECT_EQ(SettingLimits::ZoneLevel(levels, 0, 100.0), 48.0);
  EXPECT_EQ(SettingLimits::ZoneLevel(levels, 0, -20.0), -6.0);
  EXPECT_EQ(SettingLimits::ZoneLevel(levels, 1, 3.0), 0.0);
  EXPECT_EQ(SettingLimits::ZoneLevel(levels, 1, -30.0), -12.0);
  EXPECT_EQ(SettingLimits::ZoneLevel(levels, 2, -3.0), -6.0);
  EXPECT_EQ(SettingLimits::ZoneLevel(levels, 2, -50.0), -48.0);
  EXPECT_EQ(SettingLimits::ZoneLevel(levels, 3, -1000.0), -196.0);
  EXPECT_EQ(SettingLimits::ZoneLevel(levels, 3, -20.0), -20.0);
}

TEST(SettingLimitsTest, AChainIsFourLevelsEachAlreadyWithinItsLimits) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double levels[4];
    bool chain;
  };
  // Equal neighbours and the exact ends 48 and -196 still form a chain. A level above the one
  // before it breaks it, as -10 after -20 does, and so does a NaN in any place tried here.
  const Case cases[] = {
      {{0.0, -6.0, -12.0, -48.0}, true},
      {{-20.0, -30.0, -40.0, -60.0}, true},
      {{48.0, 48.0, 48.0, 48.0}, true},
      {{-196.0, -196.0, -196.0, -196.0}, true},
      {{48.0, 0.0, -100.0, -196.0}, true},
      {{48.5, 0.0, -12.0, -48.0}, false},
      {{0.0, -6.0, -12.0, -196.5}, false},
      {{-20.0, -10.0, -40.0, -60.0}, false},
      {{0.0, -6.0, -50.0, -48.0}, false},
      {{nan, -6.0, -12.0, -48.0}, false},
      {{0.0, -6.0, nan, -48.0}, false},
      {{0.0, -6.0, -12.0, -inf}, false},
      // Each level equals the clamp of its out-of-place neighbours, and still no chain.
      {{inf, inf, inf, inf}, false},
      {{-inf, -inf, -inf, -inf}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingLimits::IsZoneChain(c.levels), c.chain)
        << c.levels[0] << " " << c.levels[1] << " " << c.levels[2] << " " << c.levels[3];
  }
}

// A -0 kept as typed would be saved with its sign and compare equal to the 0 a fresh
// effect holds, so it would not load back as it was saved.
TEST(SettingLimitsTest, NegativeZeroIsKeptAsZero) {
  // With a top level of 5.0 the allowed range is -6..48, so zero lies well inside it and no
  // clamping takes part: only the sign of the zero may change.
  const double levels[4] = {5.0, -6.0, -12.0, -48.0};
  EXPECT_FALSE(std::signbit(SettingLimits::Coefficient(-0.0)));
  EXPECT_FALSE(std::signbit(SettingLimits::ZoneLevel(levels, 0, -0.0)));
  EXPECT_EQ(SettingLimits::Coefficient(-0.0), 0.0);
}

}  // namespace
