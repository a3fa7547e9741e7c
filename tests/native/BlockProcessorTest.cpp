/*
 * Runs the block processor on encoded sample blocks and checks the bytes that reach the outputs,
 * the doubles left in the conversion buffer, and the levels and clip counts. Prepare sets up
 * buffer, detectors and settings, Channel::Load encodes a block and points the pins at guarded
 * memory, and the fixture's Process hands over both channels. Expected levels come from
 * WindowLevels, fed with the same values. The two channels share one conversion buffer, channel 1
 * being converted last, and many cases depend on that. Prepare has to come before Process, and
 * changes to pins or settings after Load and Prepare.
 */
#include "measure/BlockProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/Reference.h"
#include "support/SampleFormat.h"

namespace {

using quelmar::BlockProcessor;
using quelmar::LevelDetector;
using quelmar::LevelRecord;
using quelmar::PinBuffer;
using quelmar_test::AmplitudeDb;
using quelmar_test::Concat;
using quelmar_test::GuardedBytes;
using quelmar_test::kFullScale16;
using quelmar_test::kFullScale32;
using quelmar_test::RangeLargest;
using quelmar_test::Square;
using quelmar_test::WindowLevels;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kTol = 1e-9;

// Single bits, so that a test can combine them. kF64 and kF64Alt stand for the same layout of
// 8-byte doubles.
constexpr uint32_t kF64 = 0x02, kF64Alt = 0x40, kF32 = 0x20, kI32 = 0x04, kI16 = 0x08, kU8 = 0x10;

// Takes one format bit only. A combination such as 0x42 matches no case and gives 0, which is why
// the test of combined flags passes the format it expects to be taken.
size_t WidthOf(uint32_t singleFormat) {
  switch (singleFormat) {
    case kF64:
    case kF64Alt:
      return 8;
    case kF32:
    case kI32:
      return 4;
    case kI16:
      return 2;
    case kU8:
      return 1;
  }
  return 0;
}

// The block as the host would hand it in one of the five layouts.
std::vector<unsigned char> Encode(uint32_t singleFormat, const std::vector<double>& values) {
  // The integer cases cast without clamping, so the values must lie within the format's range, and
  // a fraction is cut off. A value outside the range would make the cast undefined.
  std::vector<unsigned char> bytes(values.size() * WidthOf(singleFormat));
  for (size_t i = 0; i < values.size(); ++i) {
    unsigned char* at = bytes.data() + i * WidthOf(singleFormat);
    const double v = values[i];
    switch (singleFormat) {
      case kF64:
      case kF64Alt:
        std::memcpy(at, &v, 8);
        break;
      case kF32: {
        const float f = static_cast<float>(v);
        std::memcpy(at, &f, 4);
        break;
      }
      case kI32: {
        const int32_t s = static_cast<int32_t>(v);
        std::memcpy(at, &s, 4);
        break;
      }
      case kI16: {
        const int16_t s = static_cast<int16_t>(v);
        std::memcpy(at, &s, 2);
        break;
      }
      case kU8: {
        const uint8_t s = static_cast<uint8_t>(v);
        std::memcpy(at, &s, 1);
        break;
      }
    }
  }
  return bytes;
}

// A value as the meter measures it: 8-bit samples around their middle, on the 16-bit scale.
double Measured(uint32_t singleFormat, double value) {
  // Byte 255 becomes 32512, 128 becomes 0 and 0 becomes -32768, so the negative side reaches one
  // step of 256 further than the positive side.
  return singleFormat == kU8 ? (value - 128.0) * 256.0 : value;
}
std::vector<double> Measured(uint32_t singleFormat, std::vector<double> values) {
  for (double& v : values) v = Measured(singleFormat, v);
  return values;
}

PinBuffer Pin(void* samples, uint32_t format, int32_t count) {
  return PinBuffer{samples, format, 0, count, count};
}

// One channel's input and output blocks, each between guard zones; room for 8-byte
// samples, so that a test can see how many bytes of a narrower format were written.
struct Channel {
  explicit Channel(size_t maxSamples) : in(8 * maxSamples, 0x11), out(8 * maxSamples) {}

  // Both pins are rebuilt here, so a test that changes a count, the flags or a sample pointer has
  // to do it after Load. The output's bytes are left alone and still hold what an earlier call
  // wrote.
  void Load(uint32_t format, const std::vector<unsigned char>& bytes, int32_t count) {
    in.Set(bytes.data(), bytes.size());
    inPin = Pin(in.data(), format, count);
    outPin = Pin(out.data(), format, count);
  }
  void Load(uint32_t singleFormat, const std::vector<double>& values) {
    Load(singleFormat, Encode(singleFormat, values), static_cast<int32_t>(values.size()));
  }
  // Compares with the input as it stands after the call. A test that must also show that the input
  // was not altered compares with its own copy, as the in-place test does.
  bool OutputIsInput(size_t bytes) const { return std::memcmp(out.data(), in.data(), bytes) == 0; }
  bool GuardsIntact() const { return in.GuardsIntact() && out.GuardsIntact(); }

  GuardedBytes in;
  GuardedBytes out;
  PinBuffer inPin{};
  PinBuffer outPin{};
};

// GoogleTest builds a new fixture for each test, so state carries over only between the passes of
// a loop inside one test.
class BlockProcessorTest : public ::testing::Test {
 protected:
  // A conversion buffer of capacity doubles, detectors at 1000 Hz with windows of
  // window samples whose levels follow every window (all coefficients 0).
  void Prepare(int32_t capacity, int32_t window, double fullScale = kFullScale16) {
    // A failing ASSERT leaves Prepare only; the calling test goes on. Levels and clip counts are
    // not cleared here, which matters where a loop calls Prepare again.
    ASSERT_TRUE(processor.Allocate(capacity));
    ASSERT_EQ(processor.capacity(), capacity);
    for (LevelDetector& d : detectors) {
      // At 1000 Hz a window of 64 samples lasts 0.064 seconds.
      ASSERT_TRUE(d.Init(1000, window / 1000.0, 1.0 / fullScale, 0, 0, 0, 0));
    }
    // The block length starts out equal to the capacity and a clip takes three samples in a row.
    // Tests that want other values overwrite the fields after Prepare.
    settings = {capacity, RangeLargest(fullScale), 3};
  }
  void Process(const PinBuffer* in0, const PinBuffer* out0, const PinBuffer* in1,
               const PinBuffer* out1) {
    const PinBuffer* inputs[2] = {in0, in1};
    const PinBuffer* outputs[2] = {out0, out1};
    processor.Process(inputs, outputs, settings, detectors, levels);
  }
  void Process(Channel& left, Channel& right) {
    Process(&left.inPin, &left.outPin, &right.inPin, &right.outPin);
  }
  std::vector<double> Converted(size_t n) const {
    std::vector<double> values(n);
    // Reads the shared buffer, so after a call with two known formats this is channel 1's block.
    // Channel 0's conversion shows only where both channels were given the same samples.
    for (size_t i = 0; i < n; ++i) values[i] = processor.BufferedSample(static_cast<int32_t>(i));
    return values;
  }
  void ExpectLevels(int channel, const quelmar_test::WindowLevel& expected) {
    EXPECT_NEAR(levels.GetPeakDb(channel), expected.peakDb, kTol);
    EXPECT_NEAR(levels.GetRmsDb(channel), expected.rmsDb, kTol);
  }

  BlockProcessor processor;
  LevelDetector detectors[2];
  LevelRecord levels;
  BlockProcessor::Settings settings{0, RangeLargest(kFullScale16), 3};
};

// The pattern must not be empty, because its size is the divisor. Five values over 64 places give
// twelve full rounds and the first four values once more.
std::vector<double> Repeat(const std::vector<double>& pattern, size_t count) {
  std::vector<double> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = pattern[i % pattern.size()];
  return out;
}

TEST_F(BlockProcessorTest, EveryFormatPassesThroughAndIsMeasuredInSampleUnits) {
  struct Case {
    const char* name;
    uint32_t format;
    std::vector<double> values;  // exactly representable in the format
  };
  const Case cases[] = {
      {"64-bit float", kF64, {0.1, -32768.0, 1e-300, 12345.678, -0.0}},
      {"64-bit float, bit 0x40", kF64Alt, {0.1, -32768.0, 1e-300, 12345.678}},
      {"32-bit float", kF32, {0.5, -32768.0, 3.25, -0.125, 16777216.0}},
      {"32-bit integer", kI32, {-2147483648.0, 2147483647.0, -1.0, 0.0, 123456789.0}},
      {"16-bit integer", kI16, {-32768.0, 32767.0, -1.0, 0.0, 1000.0}},
      {"8-bit unsigned, around 128", kU8, {0.0, 1.0, 127.0, 128.0, 255.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Window and block are equally long, so one call completes exactly one window and expected[0]
    // is the level to find.
    Prepare(64, 64);
    const std::vector<double> block = Repeat(c.values, 64);
    Channel left(64), right(64);
    left.Load(c.format, block);
    right.Load(c.format, block);
    Process(left, right);

    const size_t bytes = 64 * WidthOf(c.format);
    for (Channel* ch : {&left, &right}) {
      EXPECT_TRUE(ch->OutputIsInput(bytes));
      // The output has room for 512 bytes. A 16-bit block may fill the first 128 of them, and the
      // other 384 must keep their fill.
      EXPECT_TRUE(ch->out.Untouched(bytes, ch->out.size()));
      EXPECT_TRUE(ch->GuardsIntact());
    }
    // Equality without a tolerance works because a double holds every value of these formats
    // exactly.
    EXPECT_EQ(Converted(64), Measured(c.format, block));
    const auto expected = WindowLevels(Measured(c.format, block), 64, kFullScale16);
    ExpectLevels(0, expected[0]);
    ExpectLevels(1, expected[0]);
  }
}

TEST_F(BlockProcessorTest, FirstFormatBitInOrderWins) {
  // The same bytes, read in the layout the flags select; the number of bytes copied to
  // the output shows the width that was taken.
  std::vector<double> source(64);
  for (size_t i = 0; i < source.size(); ++i) source[i] = 1.25 * static_cast<double>(i) + 0.5;
  // These are 512 bytes in all. With the count fixed at 64, a 4-byte format reads the first 256 of
  // them and an 8-bit one the first 64.
  const std::vector<unsigned char> bytes = Encode(kF64, source);

  struct Case {
    uint32_t flags;
    uint32_t taken;
  };
  // 0x7E sets all six known bits and still means doubles. 0x130 and 0x90 carry the bits 0x100 and
  // 0x80, which select nothing, so the known bits beside them decide.
  const Case cases[] = {
      {0x42, kF64},  {0x7E, kF64}, {0x06, kF64}, {0x24, kF32}, {0x3C, kF32},
      {0x130, kF32}, {0x0C, kI32}, {0x14, kI32}, {0x18, kI16}, {0x90, kU8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
    Prepare(64, 64);
    Channel left(64), right(64);
    left.Load(c.flags, bytes, 64);
    right.Load(c.flags, bytes, 64);
    Process(left, right);

    const size_t width = WidthOf(c.taken);
    EXPECT_TRUE(left.OutputIsInput(64 * width));
    EXPECT_TRUE(left.out.Untouched(64 * width, left.out.size()));

    std::vector<double> expected(64);
    // Decodes the bytes here independently of the processor, in steps of the expected width, so a
    // wrong layout or a wrong step shows up in the comparison.
    for (size_t i = 0; i < 64; ++i) {
      const unsigned char* at = bytes.data() + i * width;
      switch (c.taken) {
        case kF64:
          std::memcpy(&expected[i], at, 8);
          break;
        case kF32: {
          float f;
          std::memcpy(&f, at, 4);
          expected[i] = f;
          break;
        }
        case kI32: {
          int32_t s;
          std::memcpy(&s, at, 4);
          expected[i] = s;
          break;
        }
        case kI16: {
          int16_t s;
          std::memcpy(&s, at, 2);
          expected[i] = s;
          break;
        }
        case kU8:
          expected[i] = (at[0] - 128) * 256.0;
          break;
      }
    }
    // Compared as bytes, which tells -0.0 from 0.0 and lets a NaN match itself; a comparison of
    // doubles does neither.
    EXPECT_EQ(std::memcmp(Converted(64).data(), expected.data(), 64 * sizeof(double)), 0);
  }
}

TEST_F(BlockProcessorTest, PassThroughIsBitForBitAlsoInPlace) {
  // NaN payloads, a negative zero and a denormal must survive untouched.
  const uint64_t patterns[] = {0x7FF0000000000001ull, 0xFFF8000000000123ull, 0x8000000000000000ull,
                               0x0000000000000001ull, 0x40E0000000000000ull};
  // Five patterns in turn: a signalling NaN, a quiet NaN with a payload, negative zero, the
  // smallest denormal and 32768.0.
  std::vector<unsigned char> bytes(64 * 8);
  for (size_t i = 0; i < 64; ++i) std::memcpy(&bytes[i * 8], &patterns[i % 5], 8);
  // Converting this value to double and back would set its quiet bit and give 0x7FC00001. Only a
  // copy of the raw bytes keeps it.
  const uint32_t signallingNaN32 = 0x7F800001u;
  std::vector<unsigned char> floats(64 * 4);
  for (size_t i = 0; i < 64; ++i) std::memcpy(&floats[i * 4], &signallingNaN32, 4);

  for (const auto& [format, block] : {std::make_pair(kF64, bytes), std::make_pair(kF32, floats)}) {
    SCOPED_TRACE(format);
    Prepare(64, 64);
    Channel separate(64), inPlace(64);
    separate.Load(format, block, 64);
    inPlace.Load(format, block, 64);
    // The second channel's output is now its own input block, so its separate output buffer must
    // stay untouched, as the last check demands.
    inPlace.outPin.samples = inPlace.inPin.samples;
    Process(separate, inPlace);
    EXPECT_EQ(std::memcmp(separate.out.data(), block.data(), block.size()), 0);
    // Checked against the original block, since input and output are the same memory here and
    // comparing them with each other would prove nothing.
    EXPECT_EQ(std::memcmp(inPlace.in.data(), block.data(), block.size()), 0);
    EXPECT_TRUE(separate.GuardsIntact());
    EXPECT_TRUE(inPlace.GuardsIntact());
    EXPECT_TRUE(inPlace.out.Untouched(0, inPlace.out.size()));
  }
}

TEST_F(BlockProcessorTest, InputWithoutSamplesZeroFillsTheOutputAndMeasuresSilence) {
  for (uint32_t format : {kF64, kF32, kI32, kI16, kU8}) {
    SCOPED_TRACE(format);
    Prepare(64, 64);
    Channel left(64), right(64);
    // A block of sound first, so that the silence is not what the buffer held anyway.
    left.Load(format, std::vector<double>(64, 100.0));
    right.Load(format, std::vector<double>(64, 100.0));
    Process(left, right);

    GuardedBytes output(8 * 64);
    // The record is there and states 64 samples but has no sample pointer. Format and count still
    // say how many zero bytes the output gets.
    PinBuffer silent = Pin(nullptr, format, 64);
    PinBuffer out = Pin(output.data(), format, 64);
    Process(&silent, &out, &right.inPin, &right.outPin);

    const size_t bytes = 64 * WidthOf(format);
    EXPECT_TRUE(output.AllZero(0, bytes));
    EXPECT_TRUE(output.Untouched(bytes, output.size()));
    EXPECT_TRUE(output.GuardsIntact());
    // Silence reads -150 dB because a power of 1e-15 is added before the logarithm, and ten times
    // the logarithm of 1e-15 is -150.
    EXPECT_NEAR(levels.GetPeakDb(0), -150.0, kTol);
    EXPECT_NEAR(levels.GetRmsDb(0), -150.0, kTol);
    // Channel 1 still gets sound, which shows that the silence stays with channel 0. For 8-bit
    // samples 100 measures as -7168, hence the absolute value.
    EXPECT_NEAR(levels.GetPeakDb(1), AmplitudeDb(std::fabs(Measured(format, 100.0)), kFullScale16),
                kTol);
  }
}

TEST_F(BlockProcessorTest, MissingOutputIsNotWrittenAndTheInputStillMeasured) {
  Prepare(64, 64);
  const std::vector<double> block = Square(64, 4096.0);
  const auto expected = WindowLevels(block, 64, kFullScale16);
  Channel left(64), right(64);
  left.Load(kI16, block);
  right.Load(kI16, block);

  // Covers the ways an output can be missing: a record without samples on the left, no record on
  // the right, and further down no output array at all.
  PinBuffer noSamples = Pin(nullptr, kI16, 64);
  Process(&left.inPin, &noSamples, &right.inPin, nullptr);
  ExpectLevels(0, expected[0]);
  ExpectLevels(1, expected[0]);

  Prepare(64, 64);
  const PinBuffer* inputs[2] = {&left.inPin, &right.inPin};
  processor.Process(inputs, nullptr, settings, detectors, levels);
  ExpectLevels(0, expected[0]);
  ExpectLevels(1, expected[0]);
  // Neither call was given these two buffers, so they must still hold their fill from end to end.
  EXPECT_TRUE(left.out.Untouched(0, left.out.size()));
  EXPECT_TRUE(right.out.Untouched(0, right.out.size()));
}

TEST_F(BlockProcessorTest, InputWithoutFormatBitLeavesTheOutputAndMeasuresTheOldBufferAgain) {
  // None of these values contains one of the six format bits; 0x201 has two bits set, and both are
  // unknown.
  for (uint32_t flags : {0x00u, 0x01u, 0x80u, 0x100u, 0x201u}) {
    SCOPED_TRACE(flags);
    Prepare(64, 128);  // a window of two blocks
    const std::vector<double> first = Square(64, 3000.0);
    Channel left(64), right(64);
    left.Load(kF64, first);
    right.Load(kF64, first);
    Process(left, right);

    Channel unknown(64);
    // Ten times louder than the first block, so if it were converted after all, both the buffer
    // and the levels would give it away.
    unknown.Load(kF64, Square(64, 30000.0));
    unknown.inPin.format = flags;
    unknown.outPin.format = flags;
    Process(&unknown.inPin, &unknown.outPin, &unknown.inPin, &unknown.outPin);

    EXPECT_TRUE(unknown.out.Untouched(0, unknown.out.size()));
    // The buffer still holds the first block, which therefore fills the second half of the
    // 128-sample window as well.
    EXPECT_EQ(Converted(64), first);
    const auto expected = WindowLevels(Concat(first, first), 128, kFullScale16);
    ExpectLevels(0, expected[0]);
    ExpectLevels(1, expected[0]);
  }
}

TEST_F(BlockProcessorTest, ChannelsAreMeasuredSeparately) {
  Prepare(64, 64);
  Channel left(64), right(64);
  // Half and an eighth of full scale read about -6.02 and -18.06 dB. The distance between them,
  // and the different formats, would reveal channels that were swapped or mixed.
  left.Load(kF64, Square(64, kFullScale16 / 2));
  right.Load(kI16, Square(64, kFullScale16 / 8));
  Process(left, right);
  EXPECT_NEAR(levels.GetPeakDb(0), AmplitudeDb(kFullScale16 / 2, kFullScale16), kTol);
  EXPECT_NEAR(levels.GetPeakDb(1), AmplitudeDb(kFullScale16 / 8, kFullScale16), kTol);
  EXPECT_NEAR(levels.GetRmsDb(1), AmplitudeDb(kFullScale16 / 8, kFullScale16), kTol);
}

TEST_F(BlockProcessorTest, BothSampleRangesMeasureAgainstTheirFullScale) {
  for (double fullScale : {kFullScale16, kFullScale32}) {
    SCOPED_TRACE(fullScale);
    Prepare(64, 64, fullScale);
    Channel left(64), right(64);
    // Half of either full scale must read the same -6.02 dB, since the level depends only on the
    // ratio. The right channel has real zero samples instead of a missing pointer.
    left.Load(kI32, Square(64, fullScale / 2));
    right.Load(kF64, std::vector<double>(64, 0.0));
    Process(left, right);
    EXPECT_NEAR(levels.GetPeakDb(0), AmplitudeDb(1.0, 2.0), kTol);
    EXPECT_NEAR(levels.GetRmsDb(0), AmplitudeDb(1.0, 2.0), kTol);
    EXPECT_NEAR(levels.GetPeakDb(1), -150.0, kTol);
  }
}

// Clip counting with the left channel; the right one gets silence and must count none.
struct ClipCase {
  const char* name;
  uint32_t format;
  double fullScale;
  int32_t clipMaxCount;
  std::vector<std::vector<double>> blocks;  // all of one size
  int32_t clips;
  int32_t runAtEnd;
};

TEST_F(BlockProcessorTest, CountsRunsOfSamplesAtTheLargestValueOfTheirFormat) {
  const double L = quelmar_test::kRangeLargest16;
  const double G = kFullScale32;  // full scale is the largest value of the 32-bit range
  const double F = kFullScale16;
  // A clip is counted when the run reaches clipMaxCount, and the run then starts again at 0. Six
  // values of -F thus make two clips, and the -1e9 after them leaves a run of 1. In 8-bit, 254
  // measures 32256 and stays below the limit of 32512, while 1 measures -32512 and reaches it. In
  // the case of two 16-bit blocks, the first gives two clips and the third -32768 of the second
  // gives another.
  const ClipCase cases[] = {
      {"six at the largest, then 0", kF64, F, 3, {{L, L, L, L, L, L, 0}}, 2, 0},
      {"two, a gap, two", kF64, F, 3, {{L, L, 0, L, L}}, 0, 2},
      {"two at a block's end, one at the next one's start",
       kF64,
       F,
       3,
       {{0, 0, L, L}, {-L, 0, 0, 0}},
       1,
       0},
      {"a run over three blocks", kF64, F, 3, {{0, L}, {-L, L}, {-F, L}}, 1, 2},
      {"negative samples count", kF64, F, 3, {{-F, -F, -F, -F, -F, -F, -1e9}}, 2, 1},
      {"above the largest counts", kF64, F, 3, {{40000, 1e9, -1e300, 0}}, 1, 0},
      {"just below does not", kF64, F, 3, {{L - 1e-3, -(L - 1e-3), L - 1e-3, L - 1e-3}}, 0, 0},
      {"+Inf counts", kF64, F, 3, {{kInf, kInf, kInf, 0}}, 1, 0},
      {"-Inf counts", kF64, F, 3, {{-kInf, -kInf, -kInf, 0}}, 1, 0},
      {"NaN counts", kF64, F, 3, {{L, L, kNaN, L}}, 1, 1},
      {"run length 1", kF64, F, 1, {{L, 0, -L, L}}, 3, 0},
      {"16-bit: 32767 and -32768",
       kI16,
       F,
       3,
       {{32767, 32767, 32767, 32767, 32767, 32767}, {-32768, -32768, -32768, -32768, 0, 0}},
       3,
       0},
      {"16-bit: 32766 does not", kI16, F, 3, {{32766, -32767, 32766, 32766}}, 0, 0},
      {"16-bit: a run across blocks", kI16, F, 3, {{0, 0, 32767, -32768}, {-32768, 0, 0, 0}}, 1, 0},
      {"32-bit float: 32767.0", kF32, F, 3, {{32767, 32767, 32767, 0}}, 1, 0},
      {"32-bit float: 32766.0 does not", kF32, F, 3, {{32766, 32766, 32766, 32766}}, 0, 0},
      {"32-bit float: -32768.0", kF32, F, 3, {{-32768, -32768, -32768, 0}}, 1, 0},
      {"8-bit: 255 and 0", kU8, F, 3, {{255, 255, 0, 0, 0, 255, 128}}, 2, 0},
      {"8-bit: 254 does not, 1 does", kU8, F, 3, {{254, 254, 254, 1, 1, 1}}, 1, 0},
      {"32-bit range: 32767 is far below", kF64, G, 3, {{L, F, -F, L}}, 0, 0},
      {"32-bit range: full scale", kF64, G, 3, {{G, -G, G, 0}}, 1, 0},
      {"32-bit range: one below", kF64, G, 3, {{G - 1, G - 1, -(G - 1), 0}}, 0, 0},
      {"32-bit range: 32-bit float at full scale", kF32, G, 3, {{G, -G, -G, 0}}, 1, 0},
      {"32-bit range: integers at and beyond full scale",
       kI32,
       G,
       3,
       {{2147483647, -2147483648.0, G, -G, 0, G - 1}},
       1,
       0},
      {"32-bit range: integers one below", kI32, G, 3, {{G - 1, -(G - 1), G - 1, 0}}, 0, 0},
      {"32-bit range: 16-bit at its own largest", kI16, G, 3, {{32767, -32768, 32767, 0}}, 1, 0},
      {"32-bit range: 8-bit at its own largest", kU8, G, 3, {{255, 0, 255, 128}}, 1, 0},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t n = static_cast<int32_t>(c.blocks[0].size());
    // The buffer is exactly one block long, so every sample of a block is measured and a run can
    // continue only from one call to the next.
    Prepare(n, 64, c.fullScale);
    // Has to follow Prepare, which sets this field back to 3.
    settings.clipMaxCount = c.clipMaxCount;
    // The level record outlives Prepare, so without this the counts and runs of the previous case
    // would be added to this one.
    levels.ClearClips();
    for (const auto& block : c.blocks) {
      Channel left(static_cast<size_t>(n));
      left.Load(c.format, block);
      // A record without samples overwrites the shared buffer with zeros. With no record at all,
      // channel 1 would measure the left channel's block again and count its clips.
      PinBuffer silent = Pin(nullptr, kF64, n);
      Process(&left.inPin, &left.outPin, &silent, nullptr);
    }
    EXPECT_EQ(levels.GetClipCount(0), c.clips);
    EXPECT_EQ(levels.clip[0].run.load(), c.runAtEnd);
    EXPECT_EQ(levels.GetClipCount(1), 0);
    EXPECT_EQ(levels.clip[1].run.load(), 0);
  }
}

TEST_F(BlockProcessorTest, ResetBetweenBlocksDropsTheCarriedRun) {
  // The same blocks as a run spanning two blocks, which counts one clip without the reset.
  const double F = kFullScale16;
  Prepare(4, 64);
  Channel left(4), right(4);
  left.Load(kF64, {F, F, F, F});
  right.Load(kF64, {0, 0, F, F});
  Process(left, right);
  ASSERT_EQ(levels.GetClipCount(0), 1);
  // The left channel has counted one clip with its third sample and carries a run of 1. The right
  // one carries 2, one short of a clip.
  ASSERT_EQ(levels.clip[1].run.load(), 2);

  levels.ResetClipCounts();
  EXPECT_EQ(levels.GetClipCount(0), 0);
  left.Load(kF64, {F, F, F, 0});
  // This channel decides the test: a run of 2 that survived the reset would become a clip with
  // this first sample.
  right.Load(kF64, {F, 0, 0, 0});
  Process(left, right);
  EXPECT_EQ(levels.GetClipCount(0), 1);  // counted after the reset: kept
  EXPECT_EQ(levels.GetClipCount(1), 0);
}

TEST_F(BlockProcessorTest, NegativeCountsAreZero) {
  // The window spans two blocks, so the levels at the end depend on what each channel measured in
  // both calls.
  Prepare(64, 128);
  const std::vector<double> first = Square(64, 3000.0);
  Channel left(64), right(64);
  left.Load(kF64, first);
  right.Load(kF64, first);
  Process(left, right);

  // A negative input count converts and copies nothing.
  Channel negative(64);
  negative.Load(kF64, Square(64, 30000.0));
  // The output's count stays at 64, so this also shows that it does not stand in for the input's
  // negative one.
  negative.inPin.count = -5;
  negative.outPin.count = 64;
  // A negative output count is the host's slip: the input's block still passes through.
  Channel closed(64);
  const std::vector<double> second = Square(64, 700.0);
  closed.Load(kF64, second);
  closed.outPin.count = -1;
  // The order matters: channel 0 measures the remains of the first block before channel 1 converts
  // its own block over them.
  Process(&negative.inPin, &negative.outPin, &closed.inPin, &closed.outPin);

  EXPECT_TRUE(negative.out.Untouched(0, negative.out.size()));
  EXPECT_TRUE(closed.OutputIsInput(64 * 8));
  EXPECT_TRUE(closed.out.Untouched(64 * 8, closed.out.size()));
  EXPECT_EQ(Converted(64), second);  // channel 1 converted last
  // Channel 0 measured what the buffer held from the block before.
  ExpectLevels(0, WindowLevels(Concat(first, first), 128, kFullScale16)[0]);
  ExpectLevels(1, WindowLevels(Concat(first, second), 128, kFullScale16)[0]);
}

TEST_F(BlockProcessorTest, BlockLongerThanTheBufferMeasuresWhatFits) {
  Prepare(64, 64);
  // Both the block length and the records' counts say 100, while the buffer holds 64. Conversion
  // and measuring stop at 64, but the copy to the output does not.
  settings.blockLength = 100;
  std::vector<double> block = Square(100, 1000.0);
  block[80] = 30000.0;  // beyond the buffer: must not count
  // Three samples at full scale would make a clip, but they lie at 70 to 72, behind the last
  // converted sample, so the count must stay 0.
  block[70] = block[71] = block[72] = kFullScale16;
  Channel left(100), right(100);
  left.Load(kF64, block);
  right.Load(kI32, block);
  Process(left, right);

  // The outputs' own counts allow all 100 samples.
  EXPECT_TRUE(left.OutputIsInput(100 * 8));
  EXPECT_TRUE(right.OutputIsInput(100 * 4));
  EXPECT_TRUE(left.GuardsIntact());
  EXPECT_EQ(Converted(64), std::vector<double>(block.begin(), block.begin() + 64));
  const auto expected =
      WindowLevels(std::vector<double>(block.begin(), block.begin() + 64), 64, kFullScale16);
  ExpectLevels(0, expected[0]);
  ExpectLevels(1, expected[0]);
  // One window of 64 is complete and nothing has gone into the next. Measuring all 100 samples
  // would have left 36 in it.
  EXPECT_EQ(detectors[0].fill(), 0);
  EXPECT_EQ(levels.GetClipCount(0), 0);
}

TEST_F(BlockProcessorTest, TheInputCountSaysWhatIsWrittenWhateverTheOutputCountSays) {
  // Hosts that leave the output record's count at 0 or stale still get the whole block.
  for (int32_t outCount : {0, 40, 64, 1000, -1}) {
    for (uint32_t format : {kF64, kF32, kI32, kI16, kU8}) {
      SCOPED_TRACE(testing::Message() << "format " << format << ", output count " << outCount);
      Prepare(64, 64);
      // For 8-bit samples these two values measure as -7168 and -19968.
      const std::vector<double> block = Repeat({100.0, 50.0}, 64);  // fits every format
      Channel copied(64), zeroed(64);
      copied.Load(format, block);
      copied.outPin.count = outCount;
      zeroed.Load(format, block);
      // The input keeps its count of 64 and loses only its samples, so the number of zeros written
      // must follow that count too.
      zeroed.inPin.samples = nullptr;
      zeroed.outPin.count = outCount;
      Process(copied, zeroed);

      // Depends on the input's count alone. An output count of 1000 must not carry the write past
      // this point, nor one of 0 or 40 end it earlier.
      const size_t written = 64 * WidthOf(format);
      EXPECT_TRUE(copied.OutputIsInput(written));
      EXPECT_TRUE(copied.out.Untouched(written, copied.out.size()));
      EXPECT_TRUE(zeroed.out.AllZero(0, written));
      EXPECT_TRUE(zeroed.out.Untouched(written, zeroed.out.size()));
      EXPECT_TRUE(copied.GuardsIntact());
      EXPECT_TRUE(zeroed.GuardsIntact());
      ExpectLevels(0, WindowLevels(Measured(format, block), 64, kFullScale16)[0]);
      EXPECT_NEAR(levels.GetPeakDb(1), -150.0, kTol);
    }
  }
}

TEST_F(BlockProcessorTest, BlockLengthBeyondTheBufferIsClamped) {
  Prepare(64, 64);
  settings.blockLength = 1000;
  std::vector<double> block = Square(64, 2000.0);
  // Three samples at full scale in a row are exactly one clip at the default run length.
  block[0] = block[1] = block[2] = kFullScale16;
  Channel left(64), right(64);
  left.Load(kF64, block);
  right.Load(kF64, block);
  Process(left, right);
  // Exactly one window of 64, and the clip in it.
  EXPECT_EQ(detectors[0].fill(), 0);
  EXPECT_EQ(detectors[1].fill(), 0);
  ExpectLevels(0, WindowLevels(block, 64, kFullScale16)[0]);
  EXPECT_EQ(levels.GetClipCount(0), 1);

  // A negative block length measures nothing.
  settings.blockLength = -64;
  const double peakBefore = levels.GetPeakDb(0);
  Process(left, right);
  EXPECT_EQ(levels.GetPeakDb(0), peakBefore);
  EXPECT_EQ(detectors[0].fill(), 0);
  // The same block measured once more would have raised this to 2.
  EXPECT_EQ(levels.GetClipCount(0), 1);
}

TEST_F(BlockProcessorTest, WithoutABufferOnlyPassesThrough) {
  for (bool released : {false, true}) {
    SCOPED_TRACE(released ? "after Release" : "never allocated");
    // Uses a processor of its own, because the fixture's Prepare would allocate a buffer.
    BlockProcessor bare;
    if (released) {
      ASSERT_TRUE(bare.Allocate(64));
      bare.Release();
    }
    EXPECT_EQ(bare.capacity(), 0);
    EXPECT_FALSE(bare.hasBuffer());
    LevelDetector d[2];
    for (LevelDetector& x : d) ASSERT_TRUE(x.Init(1000, 0.064, 1.0 / kFullScale16, 0, 0, 0, 0));
    LevelRecord record;
    // If these 64 samples at the clip level were measured, they would count 21 clips, so a count
    // of 0 shows that counting was skipped.
    std::vector<double> block(64, kFullScale16);
    Channel left(64), right(64);
    left.Load(kI32, block);
    right.Load(kF64, block);
    const PinBuffer* inputs[2] = {&left.inPin, &right.inPin};
    const PinBuffer* outputs[2] = {&left.outPin, &right.outPin};
    bare.Process(inputs, outputs, {64, kFullScale16, 3}, d, record);

    EXPECT_TRUE(left.OutputIsInput(64 * 4));
    EXPECT_TRUE(right.OutputIsInput(64 * 8));
    for (int c = 0; c < 2; ++c) {
      // -300 is what a record reads before anything has been measured. Measured silence would read
      // -150 instead.
      EXPECT_EQ(record.GetPeakDb(c), -300.0);
      EXPECT_EQ(record.GetRmsDb(c), -300.0);
      EXPECT_EQ(record.GetClipCount(c), 0);
      EXPECT_EQ(d[c].fill(), 0);
    }
  }
}

TEST_F(BlockProcessorTest, AllocateReplacesTheBufferWithZeros) {
  Prepare(64, 64);
  Channel left(64), right(64);
  left.Load(kF64, Square(64, 5000.0));
  right.Load(kF64, Square(64, 5000.0));
  Process(left, right);
  ASSERT_TRUE(processor.Allocate(32));
  EXPECT_EQ(processor.capacity(), 32);
  // The old buffer held samples of magnitude 5000, so zeros here mean that nothing was carried
  // over into the smaller one.
  EXPECT_EQ(Converted(32), std::vector<double>(32, 0.0));
  // Nothing, or a negative size, leaves no buffer.
  EXPECT_TRUE(processor.Allocate(0));
  // Allocate has returned true although there is no buffer, so its result alone does not tell
  // whether one exists; hasBuffer or capacity does.
  EXPECT_FALSE(processor.hasBuffer());
  EXPECT_TRUE(processor.Allocate(-3));
  EXPECT_EQ(processor.capacity(), 0);
}

}  // namespace
