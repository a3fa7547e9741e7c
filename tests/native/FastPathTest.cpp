// BlockProcessor::Process (one fused pass) held to ProcessReference (the element-wise
// passes): the same pass-through bytes, the same conversion buffer, the same clip counts
// and runs, and levels within 1e-9 dB, block after block, over random and hostile input.
// Each test runs with the SSE2 inner loop and, where the processor has them, the AVX and
// the AVX2 ones (the integer formats take IntegerBlock's SSE2 pass under the first two).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>
#include <xmmintrin.h>

#include "measure/BlockProcessor.h"
#include "measure/FusedBlock.h"
#include "measure/LevelDetector.h"
#include "measure/LevelRecord.h"
#include "measure/MaskedFloatScope.h"
#include "measure/PinBuffer.h"
#include "support/Reference.h"
#include "support/SampleFormat.h"

namespace quelmar {
// Names the inner loop in the messages of a failing test.
void PrintTo(FusedBlock::Kernel kernel, std::ostream* os) {
  *os << (kernel == FusedBlock::Kernel::kAvx512 ? "AVX512"
          : kernel == FusedBlock::Kernel::kAvx2 ? "AVX2"
          : kernel == FusedBlock::Kernel::kAvx  ? "AVX"
                                                : "SSE2");
}
}  // namespace quelmar

namespace {

using quelmar::BlockProcessor;
using quelmar::FusedBlock;
using quelmar::LevelDetector;
using quelmar::LevelRecord;
using quelmar::MaskedFloatScope;
using quelmar::PinBuffer;
using quelmar_test::kFullScale16;
using quelmar_test::kFullScale32;
using quelmar_test::kRangeLargest16;
using quelmar_test::RangeLargest;
using quelmar_test::WindowLevels;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTolDb = 1e-9;

struct Format {
  const char* name;
  uint32_t flags;
  size_t width;
  double fullScale;
};

const Format kFormats[] = {
    {"f64", 0x02, 8, kFullScale16}, {"f64 (0x40)", 0x40, 8, kFullScale16},
    {"f32", 0x20, 4, kFullScale16}, {"i32", 0x04, 4, kFullScale32},
    {"i16", 0x08, 2, kFullScale16}, {"u8", 0x10, 1, kFullScale16},
};

template <typename T>
T Saturate(double v) {
  if (std::isnan(v)) return 0;
  const double lo = static_cast<double>(std::numeric_limits<T>::min());
  const double hi = static_cast<double>(std::numeric_limits<T>::max());
  return static_cast<T>(std::clamp(std::round(v), lo, hi));
}

// A value in the format's layout; integers saturate, so huge values become the
// format's extremes.
void Encode(const Format& f, double v, unsigned char* at) {
  switch (f.flags) {
    case 0x02:
    case 0x40:
      std::memcpy(at, &v, 8);
      break;
    case 0x20: {
      const float x = static_cast<float>(v);
      std::memcpy(at, &x, 4);
      break;
    }
    case 0x04: {
      const int32_t x = Saturate<int32_t>(v);
      std::memcpy(at, &x, 4);
      break;
    }
    case 0x08: {
      const int16_t x = Saturate<int16_t>(v);
      std::memcpy(at, &x, 2);
      break;
    }
    default:
      at[0] = Saturate<uint8_t>(v);
      break;
  }
}

// One meter: a processor, its two detectors and its record.
struct Meter {
  void Init(int32_t capacity, int32_t window, double fullScale, double rise, double fall) {
    ASSERT_TRUE(processor.Allocate(capacity));
    for (LevelDetector& d : detectors) {
      ASSERT_TRUE(d.Init(1000, window / 1000.0, 1.0 / fullScale, rise, fall, rise, fall));
    }
    levels.ClearClips();
  }
  BlockProcessor processor;
  LevelDetector detectors[2];
  LevelRecord levels;
};

// What the host hands over for one block and channel.
struct BlockSpec {
  int32_t inCount;
  int32_t outCount;
  bool noInput;   // null sample pointer
  bool noOutput;  // null output record
  bool inPlace;   // the output record points at the input
  bool unknown;   // format flags with no known bit
};

// One pin's block: its bytes and 8 spare ones after them, starting a given number of
// bytes past a 64-byte boundary, or where the heap puts them.
class PinBytes {
 public:
  void Assign(size_t bytes, unsigned char fill, int offset) {
    storage_.assign(bytes + 8 + 2 * 64, fill);
    fill_ = fill;
    begin_ = storage_.data();
    if (offset >= 0)
      begin_ += (64 - reinterpret_cast<uintptr_t>(begin_) % 64) % 64 + static_cast<size_t>(offset);
    size_ = bytes + 8;
  }
  unsigned char* data() { return begin_; }
  std::vector<unsigned char> Bytes() const { return {begin_, begin_ + size_}; }
  // Nothing was written before the block or beyond its spare bytes.
  bool Untouched() const {
    const auto same = [this](unsigned char b) { return b == fill_; };
    const unsigned char* first = storage_.data();
    const unsigned char* begin = begin_;
    return std::all_of(first, begin, same) &&
           std::all_of(begin + size_, first + storage_.size(), same);
  }

 private:
  std::vector<unsigned char> storage_;
  unsigned char* begin_ = nullptr;
  size_t size_ = 0;
  unsigned char fill_ = 0;
};

class FastPath : public ::testing::TestWithParam<FusedBlock::Kernel> {
 protected:
  void SetUp() override {
    before_ = FusedBlock::kernel();
    if (!FusedBlock::SelectKernel(GetParam())) GTEST_SKIP() << "this processor lacks the kernel";
  }
  void TearDown() override { FusedBlock::SelectKernel(before_); }

  FusedBlock::Kernel before_ = FusedBlock::Kernel::kSse2;

  // Runs the same blocks through both meters and compares after every block.
  void Compare(const Format& f, int32_t capacity, int32_t blockLength, int32_t window,
               int32_t clipMaxCount, const std::vector<std::vector<double>> (&signal)[2],
               const std::vector<BlockSpec> (&specs)[2], double rise = 0.0, double fall = 0.0) {
    fast.Init(capacity, window, f.fullScale, rise, fall);
    reference.Init(capacity, window, f.fullScale, rise, fall);
    const BlockProcessor::Settings settings{blockLength, RangeLargest(f.fullScale), clipMaxCount};
    const size_t blocks = specs[0].size();
    for (size_t b = 0; b < blocks; ++b) {
      SCOPED_TRACE(::testing::Message() << "block " << b);
      // Each meter gets its own copy of the input, so that in-place blocks stay apart.
      PinBytes in[2][2], out[2][2];
      PinBuffer inPin[2][2], outPin[2][2];
      const PinBuffer* inputs[2][2];
      const PinBuffer* outputs[2][2];
      for (int m = 0; m < 2; ++m) {
        for (int c = 0; c < 2; ++c) {
          const BlockSpec& s = specs[c][b];
          const std::vector<double>& values = signal[c][b];
          in[m][c].Assign(f.width * values.size(), 0, offset_);
          for (size_t i = 0; i < values.size(); ++i)
            Encode(f, values[i], in[m][c].data() + f.width * i);
          // The input's count says how much the output receives, whatever its own says.
          out[m][c].Assign(f.width * static_cast<size_t>(std::max(s.inCount, 0)), 0x5A, offset_);
          const uint32_t flags = s.unknown ? 0x101u : f.flags;
          inPin[m][c] =
              PinBuffer{s.noInput ? nullptr : in[m][c].data(), flags, 0, s.inCount, s.inCount};
          outPin[m][c] = PinBuffer{s.inPlace ? in[m][c].data() : out[m][c].data(), flags, 0,
                                   s.outCount, s.outCount};
          inputs[m][c] = &inPin[m][c];
          outputs[m][c] = s.noOutput ? nullptr : &outPin[m][c];
        }
      }
      const uint32_t csr = MaskedFloatScope::Mxcsr();
      fast.processor.Process(inputs[0], outputs[0], settings, fast.detectors, fast.levels);
      // The caller's register comes back exactly, without the flags raised inside.
      ASSERT_EQ(MaskedFloatScope::Mxcsr(), csr);
      reference.processor.ProcessReference(inputs[1], outputs[1], settings, reference.detectors,
                                           reference.levels);
      for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(::testing::Message() << "channel " << c);
        ASSERT_EQ(in[0][c].Bytes(), in[1][c].Bytes()) << "in-place output";
        ASSERT_EQ(out[0][c].Bytes(), out[1][c].Bytes()) << "pass-through";
        ASSERT_TRUE(out[0][c].Untouched() && in[0][c].Untouched()) << "beside the blocks";
        ASSERT_NEAR(fast.levels.GetPeakDb(c), reference.levels.GetPeakDb(c), kTolDb);
        ASSERT_NEAR(fast.levels.GetRmsDb(c), reference.levels.GetRmsDb(c), kTolDb);
        ASSERT_EQ(fast.levels.GetClipCount(c), reference.levels.GetClipCount(c));
        ASSERT_EQ(fast.levels.clip[c].run.load(), reference.levels.clip[c].run.load());
        ASSERT_EQ(fast.detectors[c].fill(), reference.detectors[c].fill());
      }
      for (int32_t i = 0; i < capacity; ++i) {
        const double fastValue = fast.processor.BufferedSample(i);
        const double referenceValue = reference.processor.BufferedSample(i);
        ASSERT_TRUE(SameBuffered(f, fastValue, referenceValue))
            << "conversion buffer at " << i << ": " << fastValue << " and " << referenceValue;
      }
    }
  }

  // One block of doubles in both channels through both meters, with no output; the clip
  // counts and the runs carried on must agree.
  void ProcessBoth(std::vector<double>& block, double fullScale, int32_t clipMaxCount) {
    const int32_t n = static_cast<int32_t>(block.size());
    const PinBuffer in[2] = {{block.data(), 0x02, 0, n, n}, {block.data(), 0x02, 0, n, n}};
    const PinBuffer* inputs[2] = {&in[0], &in[1]};
    const BlockProcessor::Settings settings{n, RangeLargest(fullScale), clipMaxCount};
    fast.processor.Process(inputs, nullptr, settings, fast.detectors, fast.levels);
    reference.processor.ProcessReference(inputs, nullptr, settings, reference.detectors,
                                         reference.levels);
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(fast.levels.GetClipCount(c), reference.levels.GetClipCount(c)) << "channel " << c;
      EXPECT_EQ(fast.levels.clip[c].run.load(), reference.levels.clip[c].run.load())
          << "channel " << c;
    }
  }

  // Equal doubles, both NaN, or, for 32-bit floats, a widened subnormal float that the
  // fast path read as zero (it runs with denormals-are-zero).
  static bool SameBuffered(const Format& f, double fastValue, double referenceValue) {
    if (std::isnan(fastValue) || std::isnan(referenceValue)) {
      return std::isnan(fastValue) && std::isnan(referenceValue);
    }
    if (fastValue == referenceValue) return true;
    return f.flags == 0x20 && fastValue == 0.0 &&
           std::fabs(referenceValue) < std::numeric_limits<float>::min();
  }

  Meter fast;
  Meter reference;
  // Where the blocks start relative to a 64-byte boundary; -1: where the heap puts them.
  int offset_ = -1;
};

// Draws samples from a palette of ordinary and hostile values.
class Samples {
 public:
  Samples(uint32_t seed, double fullScale, double hostileShare)
      : rng_(seed), fullScale_(fullScale), hostileShare_(hostileShare) {}

  std::vector<double> Block(int32_t n) {
    std::vector<double> block(static_cast<size_t>(std::max(n, 0)));
    for (double& v : block) v = Next();
    return block;
  }

 private:
  double Next() {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Runs of full scale, long enough to clip, come and go.
    if (runLeft_ > 0) {
      --runLeft_;
      return fullScale_;
    }
    if (unit(rng_) < 0.02) runLeft_ = static_cast<int>(unit(rng_) * 9.0);
    if (unit(rng_) >= hostileShare_) return (unit(rng_) * 2.0 - 1.0) * fullScale_ * 0.9;
    static const double kHostile[] = {kNaN,
                                      -kNaN,
                                      kInf,
                                      -kInf,
                                      1e300,
                                      -1e300,
                                      1e155,
                                      3e160,
                                      1e154,
                                      -1.2e154,
                                      std::numeric_limits<double>::denorm_min(),
                                      -4.9e-320,
                                      2.2e-308,
                                      1e-160,
                                      std::numeric_limits<float>::denorm_min(),
                                      1e-39,
                                      2147483647.0,
                                      -2147483648.0,
                                      32767.0,
                                      -32768.0,
                                      32768.0,
                                      255.0,
                                      0.0,
                                      -0.0};
    return kHostile[std::uniform_int_distribution<size_t>(0, std::size(kHostile) - 1)(rng_)];
  }

  std::mt19937 rng_;
  double fullScale_;
  double hostileShare_;
  int runLeft_ = 0;
};

struct Scenario {
  const char* name;
  int32_t capacity;
  int32_t blockLength;
  int32_t window;
  int32_t clipMaxCount;
  double hostileShare;
  // How the host's counts and pointers vary from block to block.
  std::vector<BlockSpec> (*plan)(int32_t capacity, size_t blocks, int channel);
};

std::vector<BlockSpec> Agreeing(int32_t capacity, size_t blocks, int) {
  return std::vector<BlockSpec>(blocks, BlockSpec{capacity, capacity, false, false, false, false});
}

// Counts above and below the buffer and the block length, odd lengths, empty blocks,
// missing pointers and records, in-place blocks and unknown formats, in a fixed order
// that differs between the channels.
std::vector<BlockSpec> Varying(int32_t capacity, size_t blocks, int channel) {
  std::vector<BlockSpec> specs;
  const int32_t counts[] = {capacity, capacity - 1, 1, 0, capacity + 13, 7, capacity / 2 + 1, 3};
  for (size_t b = 0; b < blocks; ++b) {
    const size_t k = b + static_cast<size_t>(channel) * 3;
    BlockSpec s{counts[k % 8], counts[(k + 3) % 8], false, false, false, false};
    switch (k % 7) {
      case 1:
        s.inPlace = true;
        s.outCount = s.inCount;
        break;
      case 3:
        s.noOutput = true;
        break;
      case 4:
        if (k % 2 == 0) s.noInput = true;
        break;
      case 5:
        if (k % 3 == 2) s.unknown = true;
        break;
      default:
        break;
    }
    specs.push_back(s);
  }
  return specs;
}

const Scenario kScenarios[] = {
    {"one window per block", 256, 256, 256, 3, 0.0, Agreeing},
    {"windows end mid-block", 300, 300, 77, 3, 0.0, Agreeing},
    {"windows span blocks", 64, 64, 1000, 5, 0.0, Agreeing},
    {"windows of several hundred samples", 1500, 1500, 700, 3, 0.01, Agreeing},
    {"window of one sample", 33, 33, 1, 1, 0.0, Agreeing},
    {"hostile samples", 300, 300, 77, 3, 0.05, Agreeing},
    {"mostly hostile", 129, 129, 40, 2, 0.6, Agreeing},
    {"host counts that disagree", 200, 200, 64, 3, 0.02, Varying},
    {"block length beyond the buffer", 100, 150, 37, 3, 0.02, Varying},
    {"block length below the buffer", 100, 61, 50, 3, 0.02, Varying},
};

TEST_P(FastPath, MatchesTheReferenceBlockAfterBlock) {
  for (const Scenario& sc : kScenarios) {
    for (const Format& f : kFormats) {
      SCOPED_TRACE(::testing::Message() << sc.name << ", " << f.name);
      const size_t blocks = 24;
      std::vector<BlockSpec> specs[2] = {sc.plan(sc.capacity, blocks, 0),
                                         sc.plan(sc.capacity, blocks, 1)};
      std::vector<std::vector<double>> signal[2];
      for (int c = 0; c < 2; ++c) {
        Samples draw(17u + static_cast<uint32_t>(c), f.fullScale, sc.hostileShare);
        for (const BlockSpec& s : specs[c]) signal[c].push_back(draw.Block(s.inCount));
      }
      Compare(f, sc.capacity, sc.blockLength, sc.window, sc.clipMaxCount, signal, specs, 0.3, 0.9);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(FastPath, BlocksAtEveryAlignment) {
  // The AVX loop first takes samples one at a time up to a 32-byte boundary of its
  // stores; blocks that start anywhere in a cache line, with windows of 250 samples so
  // that the stretches inside a block start anywhere too, in place or not.
  for (const Format& f : kFormats) {
    for (int offset = 0; offset < 64;
         offset += static_cast<int>(f.width) * (f.width == 1 ? 3 : 1)) {
      SCOPED_TRACE(::testing::Message() << f.name << ", " << offset << " bytes past a line");
      offset_ = offset;
      const size_t blocks = 6;
      std::vector<BlockSpec> specs[2] = {Agreeing(1100, blocks, 0), Varying(1100, blocks, 1)};
      std::vector<std::vector<double>> signal[2];
      for (int c = 0; c < 2; ++c) {
        Samples draw(40u + static_cast<uint32_t>(c + offset), f.fullScale, 0.01);
        for (const BlockSpec& s : specs[c]) signal[c].push_back(draw.Block(s.inCount));
      }
      Compare(f, 1100, 1100, 250, 3, signal, specs, 0.3, 0.9);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(FastPath, BrokenAndHugeSamplesReadAsTheReferenceSays) {
  // A NaN or infinite sample reads as full scale wherever it stands in the window; a
  // finite one reads its true level however large, also where its square, or the sum of
  // two squares, overflows.
  struct Case {
    const char* name;
    std::vector<double> window;  // 8 samples
  };
  const double h = kFullScale16 / 2;
  constexpr double kMax = std::numeric_limits<double>::max();
  const Case cases[] = {
      {"NaN first", {kNaN, h, h, h, h, h, h, h}},
      {"NaN later", {h / 2, kNaN, h, h, h, -kNaN, h, h / 4}},
      {"NaN throughout", std::vector<double>(8, kNaN)},
      {"+Inf", {h, h, kInf, h, h, h, h, h}},
      {"-Inf last", {h, h, h, h, h, h, h, -kInf}},
      {"NaN beside 4x full scale", {kNaN, 4 * kFullScale16, h, h, h, h, h, h}},
      {"1e300", {h, 1e300, h, h, h, h, h, h}},
      {"-1e300 throughout", std::vector<double>(8, -1e300)},
      {"the largest double throughout", std::vector<double>(8, kMax)},
      {"the largest double beside NaN", {kMax, kNaN, -kMax, h, h, h, h, h}},
      {"1e155", {h, 1e155, h, h, h, h, h, h}},
      // Scaled into [2^511, 2^512): a shift of 512, whose window starts from nothing.
      {"a shift of 512", {std::ldexp(1.5, 526), h, h, h, h, h, h, h}},
      {"a shift of 512 after ordinary samples", {h, h, h, h, h, h, h, std::ldexp(1.5, 526)}},
      // Each square is finite and so is each lane's sum; only their total overflows.
      {"1e154 twice", {h, 1e154, 1e154, h, h, h, h, h}},
      {"subnormals read as silence", {4.9e-324, -1e-310, 2e-308, 0, 0, 0, 0, 1e-320}},
  };
  const Format& f = kFormats[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::vector<double>> signal[2] = {
        {std::vector<double>(8, kFullScale16 / 4), c.window},
        {c.window, std::vector<double>(8, 0.0)}};
    const std::vector<BlockSpec> specs[2] = {Agreeing(8, 2, 0), Agreeing(8, 2, 1)};
    Compare(f, 8, 8, 8, 3, signal, specs);
    if (HasFatalFailure()) return;
    const auto expected = WindowLevels(c.window, 8, kFullScale16)[0];
    EXPECT_NEAR(fast.levels.GetPeakDb(0), expected.peakDb,
                kTolDb * std::max(1.0, std::fabs(expected.peakDb)));
    EXPECT_NEAR(fast.levels.GetRmsDb(0), expected.rmsDb,
                kTolDb * std::max(1.0, std::fabs(expected.rmsDb)));
  }
}

TEST_P(FastPath, ClipRunsCarryAcrossBlocksAndChunksAndEndAtAReset) {
  // Runs that cross the pass's 8- and 32-sample groups and the blocks, with run lengths
  // from 1 to beyond a block.
  const double F = kFullScale16;
  for (int32_t clipMax : {0, 1, 2, 3, 31, 32, 33, 100}) {
    SCOPED_TRACE(clipMax);
    std::vector<std::vector<double>> signal[2];
    for (int c = 0; c < 2; ++c) {
      for (int b = 0; b < 6; ++b) {
        std::vector<double> block(70, 0.0);
        for (int i = 0; i < 70; ++i) {
          const int at = b * 70 + i + c * 5;
          // Runs of 135 over two blocks, and between them short runs cut by samples
          // just below full scale.
          if ((at / 135) % 2 == 0) {
            block[static_cast<size_t>(i)] = F;
          } else if (at % 7 < 3) {
            block[static_cast<size_t>(i)] = at % 11 == 0 ? F - 0.5 : F;
          }
        }
        signal[c].push_back(block);
      }
    }
    const std::vector<BlockSpec> specs[2] = {Agreeing(70, 6, 0), Agreeing(70, 6, 1)};
    Compare(kFormats[0], 70, 70, 64, clipMax, signal, specs);
    if (HasFatalFailure()) return;
    EXPECT_GT(fast.levels.GetClipCount(0), 0);

    // A reset between blocks drops the carried run in both.
    fast.levels.ResetClipCounts();
    reference.levels.ResetClipCounts();
    std::vector<double> tail(70, F);
    ProcessBoth(tail, F, clipMax);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(fast.levels.GetClipCount(c), 70 / std::max(clipMax, 1));
  }
}

TEST_P(FastPath, AClipLengthLoweredUnderACarriedRunFinishesAClipAtTheNextFullScaleSample) {
  // The first block leaves a run of 6 under a length of 8; the next ones count with
  // lengths below the carried run, the first full-scale sample of each finishing a clip.
  const double F = kFullScale16;
  fast.Init(64, 64, F, 0.0, 0.0);
  reference.Init(64, 64, F, 0.0, 0.0);
  std::vector<double> first(64, 0.0);
  std::fill(first.end() - 6, first.end(), F);
  std::vector<double> next(64, 0.0);
  for (size_t i = 0; i < next.size(); ++i) next[i] = i % 5 == 3 ? 0.0 : F;
  for (int32_t lowered : {2, 3, 5}) {
    SCOPED_TRACE(::testing::Message() << "lowered to " << lowered);
    ProcessBoth(first, F, 8);
    ProcessBoth(next, F, lowered);
  }
}

TEST_P(FastPath, FullScaleRunsAtEveryOffsetOfAChunk) {
  // Runs that start at every offset of the pass's 32-sample chunks, shorter than, as
  // long as and longer than a chunk, so that whole chunks at full scale (counted in one
  // step) meet partly clipped ones; each run ends in a negative full-scale sample, which
  // lengthens it, and half scale of the other sign parts them. A largest value below zero
  // clips every sample.
  struct Case {
    const char* name;
    double fullScale;
    std::vector<int32_t> clipMax;
  };
  const Case cases[] = {
      {"16-bit range", kFullScale16, {1, 2, 3, 7, 31, 32, 33, 64, 65}},
      {"32-bit range", kFullScale32, {3, 32}},
      {"full scale below zero", -100.0, {3, 32, 33}},
  };
  for (const Case& k : cases) {
    for (const Format& base : kFormats) {
      Format f = base;
      f.fullScale = k.fullScale;
      std::vector<std::vector<double>> signal[2];
      for (int c = 0; c < 2; ++c) {
        std::vector<double> all;
        for (int32_t offset = 0; offset < 40; ++offset) {
          for (int32_t length : {1, 31, 32, 33, 64, 65}) {
            all.insert(all.end(), static_cast<size_t>(offset + c), -k.fullScale * 0.5);
            all.insert(all.end(), static_cast<size_t>(length), k.fullScale);
            all.push_back(-std::fabs(k.fullScale));
          }
        }
        for (size_t at = 0; at < all.size(); at += 250) {
          signal[c].emplace_back(
              all.begin() + static_cast<std::ptrdiff_t>(at),
              all.begin() + static_cast<std::ptrdiff_t>(std::min(at + 250, all.size())));
        }
        signal[c].back().resize(250, 0.0);
      }
      const size_t blocks = std::min(signal[0].size(), signal[1].size());
      signal[0].resize(blocks);
      signal[1].resize(blocks);
      const std::vector<BlockSpec> specs[2] = {Agreeing(250, blocks, 0), Agreeing(250, blocks, 1)};
      for (int32_t clipMax : k.clipMax) {
        SCOPED_TRACE(::testing::Message()
                     << k.name << ", " << f.name << ", run length " << clipMax);
        Compare(f, 250, 250, 100, clipMax, signal, specs);
        if (HasFatalFailure()) return;
        // Every format reaches its clip level: the integers saturate at their largest.
        EXPECT_GT(fast.levels.GetClipCount(0), 0);
      }
    }
  }
}

// A value of the format's own range for u in [-1, 1]: -1 and 1 are its full scale of
// either polarity, which reaches its clip level (8-bit samples: 0 and 255).
double Scaled(const Format& f, double u) {
  if (f.width == 1) return std::clamp(std::round(128.0 + u * 128.0), 0.0, 255.0);
  return u * f.fullScale;
}

// The largest magnitude of the format's own range below its clip level, of a sign.
double JustInside(const Format& f, double sign) {
  switch (f.width) {
    case 1:
      return sign > 0 ? 254.0 : 2.0;
    case 2:
      return sign * 32766.0;
    default:
      return sign * (f.flags == 0x04 ? kFullScale32 - 1.0 : kRangeLargest16 - 0.5);
  }
}

// Random samples with runs of full scale around the 32-sample edges, both polarities
// mixed within a run, samples just inside the clip level beside them, and, now and then,
// a run from the block's first sample and one to its last, which the next block carries.
std::vector<double> RunsAtTheEdges(const Format& f, int32_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(-0.9, 0.9);
  std::uniform_int_distribution<int32_t> coin(0, 1);
  const auto fullScale = [&] { return Scaled(f, coin(rng) == 0 ? -1.0 : 1.0); };
  std::vector<double> block(static_cast<size_t>(n));
  for (double& v : block) v = Scaled(f, unit(rng));
  const auto run = [&](int32_t from, int32_t length) {
    for (int32_t i = std::max(from, 0); i < std::min(from + length, n); ++i) {
      block[static_cast<size_t>(i)] = fullScale();
    }
    if (from + length < n) {
      block[static_cast<size_t>(from + length)] = JustInside(f, coin(rng) == 0 ? -1.0 : 1.0);
    }
  };
  for (int32_t edge = 32; edge < n + 32; edge += 32) {
    if (coin(rng) == 0) continue;
    run(edge - std::uniform_int_distribution<int32_t>(0, 4)(rng),
        std::uniform_int_distribution<int32_t>(1, 40)(rng));
  }
  if (coin(rng) == 0) run(0, std::uniform_int_distribution<int32_t>(1, 40)(rng));
  if (coin(rng) == 0) {
    const int32_t length = std::uniform_int_distribution<int32_t>(1, 40)(rng);
    run(n - length, length);
  }
  return block;
}

TEST_P(FastPath, StretchesOfEveryLengthTo70AndLongOnes) {
  // Every stretch length the passes can be handed up to 70, so that each vector step and
  // each tail meets each other, and long ones at and beside the 1024-sample pieces of the
  // integer passes (and the 256 and 1024 of the others): four blocks of the length, one
  // window each, so that runs carry from block to block; run lengths below, at and above
  // a chunk, and for the long ones every length from 0 to 40. Length 0 is a block of no
  // samples measuring the buffer as it stands.
  std::vector<int32_t> lengths;
  for (int32_t n = 0; n <= 70; ++n) lengths.push_back(n);
  for (int32_t n : {255, 256, 257, 511, 512, 513, 1000, 1023, 1024, 1025, 1031, 1535, 1536, 1543,
                    2047, 2048, 2049, 2600}) {
    lengths.push_back(n);
  }
  const std::vector<int32_t> someRunLengths = {1, 3, 33};
  std::vector<int32_t> everyRunLength;
  for (int32_t m = 0; m <= 40; ++m) everyRunLength.push_back(m);
  everyRunLength.push_back(1000);
  for (const Format& f : kFormats) {
    int32_t clipped = 0;
    for (int32_t n : lengths) {
      const int32_t capacity = std::max(n, 8);
      const size_t blocks = 4;
      std::vector<std::vector<double>> signal[2];
      for (int c = 0; c < 2; ++c) {
        for (size_t b = 0; b < blocks; ++b) {
          signal[c].push_back(RunsAtTheEdges(
              f, n, static_cast<uint32_t>(n * 31 + c * 7) + static_cast<uint32_t>(b)));
        }
      }
      std::vector<BlockSpec> specs[2];
      for (auto& channel : specs) {
        channel.assign(blocks, BlockSpec{n, n, false, false, false, false});
      }
      // The long stretches' clip bits are counted many words at a time.
      for (int32_t clipMax : n >= 255 ? everyRunLength : someRunLengths) {
        SCOPED_TRACE(::testing::Message()
                     << f.name << ", " << n << " samples, run length " << clipMax);
        Compare(f, capacity, capacity, capacity, clipMax, signal, specs);
        if (HasFatalFailure()) return;
        clipped += fast.levels.GetClipCount(0) + fast.levels.GetClipCount(1);
      }
    }
    EXPECT_GT(clipped, 1000) << f.name;
  }
}

TEST_P(FastPath, TheLongestBlockAtFullScaleOfEitherSign) {
  // The longest block the processor takes, one window, every sample at full scale of one
  // sign: the integer passes' sums of squares reach their largest (2^50 for 16-bit
  // samples at -32768), and 8-bit samples of 0, whose squares the pass takes 2^15 short
  // and puts back, fill every piece. Every sample reaches the clip level, so a run
  // length of 3 counts a clip for each three.
  struct Case {
    const char* format;
    double sign;
  };
  const Case cases[] = {{"i16", -1.0}, {"i16", 1.0}, {"u8", -1.0}, {"u8", 1.0}};
  constexpr int32_t kLongest = 1 << 20;
  for (const Case& k : cases) {
    const Format& f = *std::find_if(std::begin(kFormats), std::end(kFormats), [&](const Format& x) {
      return std::strcmp(x.name, k.format) == 0;
    });
    SCOPED_TRACE(::testing::Message() << f.name << ", sign " << k.sign);
    const std::vector<double> block(kLongest, Scaled(f, k.sign));
    const std::vector<std::vector<double>> signal[2] = {{block}, {block}};
    const std::vector<BlockSpec> specs[2] = {Agreeing(kLongest, 1, 0), Agreeing(kLongest, 1, 1)};
    Compare(f, kLongest, kLongest, kLongest, 3, signal, specs);
    if (HasFatalFailure()) return;
    EXPECT_EQ(fast.levels.GetClipCount(0), kLongest / 3);
    EXPECT_EQ(fast.levels.GetClipCount(1), kLongest / 3);
  }
}

TEST_P(FastPath, BlocksOfOtherFormatsAndLengthsLeaveTheBufferAsTheReferenceDoes) {
  // The buffer keeps the latest block's bytes in their own format and widens only what an
  // older, longer block leaves beyond it; a pin without a format then measures the buffer
  // as it stands. Each row is one block: format and count per channel (format -1: no
  // known format bit), with windows longer than the blocks so that the stale tail counts.
  struct Pin {
    int format;  // index into kFormats, or -1
    int32_t count;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<Pin, Pin>> blocks;  // left, right
  };
  const Case cases[] = {
      {"a shorter block of another format after a longer one, then no format",
       {{{0, 96}, {0, 96}}, {{4, 40}, {2, 33}}, {{-1, 96}, {-1, 96}}}},
      {"the left channel longer than the right, formats apart",
       {{{3, 96}, {5, 96}}, {{0, 80}, {4, 20}}, {{-1, 0}, {-1, 0}}, {{2, 10}, {-1, 0}}}},
      {"narrow bytes overlaid by wide ones, then shorter still",
       {{{5, 96}, {5, 96}}, {{0, 50}, {0, 60}}, {{5, 7}, {4, 5}}, {{-1, 0}, {-1, 0}}}},
      {"no format on the right reads the left's block",
       {{{0, 96}, {0, 96}}, {{2, 64}, {-1, 0}}, {{4, 30}, {-1, 0}}}},
      {"blocks longer than the buffer, then short ones",
       {{{2, 120}, {3, 130}}, {{5, 12}, {0, 70}}, {{-1, 0}, {4, 3}}}},
  };
  constexpr int32_t kCapacity = 96;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Every format measured on the 16-bit range's scale: the 32-bit integers read small.
    fast.Init(kCapacity, 150, kFullScale16, 0.3, 0.9);
    reference.Init(kCapacity, 150, kFullScale16, 0.3, 0.9);
    const BlockProcessor::Settings settings{kCapacity, RangeLargest(kFullScale16), 3};
    Samples draw(5u, kFullScale16, 0.05);
    for (size_t b = 0; b < k.blocks.size(); ++b) {
      SCOPED_TRACE(::testing::Message() << "block " << b);
      std::vector<unsigned char> bytes[2][2];
      PinBuffer pins[2][2];
      const PinBuffer* inputs[2][2];
      for (int c = 0; c < 2; ++c) {
        const Pin& p = c == 0 ? k.blocks[b].first : k.blocks[b].second;
        const Format& f = kFormats[p.format < 0 ? 0 : p.format];
        const std::vector<double> values = draw.Block(p.count);
        for (int m = 0; m < 2; ++m) {
          bytes[m][c].assign(f.width * values.size() + 1, 0);
          for (size_t i = 0; i < values.size(); ++i)
            Encode(f, values[i], bytes[m][c].data() + f.width * i);
          pins[m][c] =
              PinBuffer{bytes[m][c].data(), p.format < 0 ? 0x101u : f.flags, 0, p.count, p.count};
          inputs[m][c] = &pins[m][c];
        }
      }
      fast.processor.Process(inputs[0], nullptr, settings, fast.detectors, fast.levels);
      reference.processor.ProcessReference(inputs[1], nullptr, settings, reference.detectors,
                                           reference.levels);
      for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(::testing::Message() << "channel " << c);
        ASSERT_NEAR(fast.levels.GetPeakDb(c), reference.levels.GetPeakDb(c), kTolDb);
        ASSERT_NEAR(fast.levels.GetRmsDb(c), reference.levels.GetRmsDb(c), kTolDb);
        ASSERT_EQ(fast.levels.GetClipCount(c), reference.levels.GetClipCount(c));
        ASSERT_EQ(fast.levels.clip[c].run.load(), reference.levels.clip[c].run.load());
      }
      for (int32_t i = 0; i < kCapacity; ++i) {
        const double fastValue = fast.processor.BufferedSample(i);
        const double referenceValue = reference.processor.BufferedSample(i);
        // Subnormal 32-bit floats read as zero on the fast path only.
        ASSERT_TRUE(SameBuffered(kFormats[2], fastValue, referenceValue))
            << "conversion buffer at " << i << ": " << fastValue << " and " << referenceValue;
      }
    }
  }
}

TEST_P(FastPath, ThirtyTwoBitSamplesAtAndBesideClipLevelsOfEveryKind) {
  // Long 32-bit stretches whose samples sit exactly at the clip level, one step inside
  // and outside it, at the format's extremes and far beyond the level, for levels that
  // are floats (compared on the samples' bits), that are not (a fraction, a tiny one),
  // and the 32-bit integer edge 2^31 that only -2^31 reaches. NaNs and infinities, which
  // send a stretch the exact way, and levels of 0 and below are other tests' cases.
  struct Case {
    const char* name;
    int format;  // index into kFormats
    double level;
    std::vector<double> palette;  // encoded in the format, so floats round and integers saturate
  };
  const float at = 32767.0f;
  const double justBelow = std::nextafter(at, 0.0f);
  const double justAbove = std::nextafter(at, 1e9f);
  const double frac = 32767.3;
  const double fracBelow = std::nextafter(static_cast<float>(frac), 0.0f);  // floats beside it
  const double fracAbove = std::nextafter(static_cast<float>(frac), 1e9f);
  // A quarter of a float's step above one: the nearest float lies below the level.
  const double overAt = at + 0x1p-12;
  const double tiny = 1e-30;  // a normal float's range, not a float itself
  const double two31 = 2147483648.0;
  const Case cases[] = {
      {"f32, a float level",
       2,
       at,
       {at, -at, justBelow, -justBelow, justAbove, -justAbove, 0.5 * at, 1e30, -1e38, 0.0}},
      {"f32, a level between two floats",
       2,
       frac,
       {frac, -frac, fracBelow, -fracAbove, fracAbove, at, 0.25 * frac, 0.0}},
      {"f32, a level just above a float",
       2,
       overAt,
       {at, -at, justAbove, -justAbove, justBelow, 0.5 * at, 0.0}},
      {"f32, a tiny level", 2, tiny, {tiny, -tiny, 2 * tiny, 0.5 * tiny, 1e-20, 0.0, -0.0}},
      {"i32, the 32-bit range's level",
       3,
       kFullScale32,
       {kFullScale32, -kFullScale32, kFullScale32 - 1, 1 - kFullScale32, 2147483647.0, -two31,
        0.5 * kFullScale32, 0.0}},
      {"i32, a level of 2^31", 3, two31, {-two31, 1 - two31, 2147483647.0, 0.0, -1.0, 1e9}},
      {"i32, a level between two integers",
       3,
       1000.5,
       {1000.0, -1000.0, 1001.0, -1001.0, 2147483647.0, -two31, 3.0, 0.0}},
  };
  for (const Case& k : cases) {
    Format f = kFormats[k.format];
    // The level is the largest of the range: the pass takes its clip level from it.
    f.fullScale = k.level;
    ASSERT_EQ(RangeLargest(f.fullScale), k.level) << k.name;
    std::vector<std::vector<double>> signal[2];
    for (int c = 0; c < 2; ++c) {
      std::mt19937 rng(91u + static_cast<uint32_t>(c));
      std::uniform_int_distribution<size_t> pick(0, k.palette.size() - 1);
      std::uniform_int_distribution<int> runLength(1, 6);
      for (int b = 0; b < 4; ++b) {
        // Runs of one value, so that clips of 3 come and go.
        std::vector<double> block;
        while (block.size() < 700) block.insert(block.end(), runLength(rng), k.palette[pick(rng)]);
        block.resize(700);
        signal[c].push_back(block);
      }
    }
    const std::vector<BlockSpec> specs[2] = {Agreeing(700, 4, 0), Agreeing(700, 4, 1)};
    int32_t clips = 0;
    for (int32_t clipMax : {1, 3}) {
      SCOPED_TRACE(::testing::Message() << k.name << ", run length " << clipMax);
      Compare(f, 700, 700, 300, clipMax, signal, specs);
      if (HasFatalFailure()) return;
      clips += fast.levels.GetClipCount(0) + fast.levels.GetClipCount(1);
    }
    EXPECT_GT(clips, 0) << k.name;
  }
}

// The clip rule one sample at a time, as the reference meter applies it.
void CountOneByOne(FusedBlock::Clips& c, uint32_t bits, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if ((bits >> i & 1u) == 0) {
      c.run = 0;
    } else if (++c.run >= c.maxCount) {
      ++c.clips;
      c.run = 0;
    }
  }
}

TEST(CountRuns, GivesTheSampleBySampleCountAndRunForEveryRunLengthAndCarriedRun) {
  // Words of every kind handed to the counter one after another, each word's count and
  // run held to the rule sample by sample: for every run length from 0 to 40 and some
  // far beyond a word, a run carried into the first word from 0 to 70 (at, below and
  // beyond the length, as when it was lowered meanwhile), and words of 1 to 32 samples.
  // The samples come at random, or as runs of every length from 0 to 70 in turn.
  struct Case {
    const char* name;
    double start;  // the chance that a sample starts a run; 0: runs of every length
    double keep;   // the chance that a run goes on
  };
  const Case cases[] = {
      {"short runs close together", 0.8, 0.2}, {"runs of some three", 0.3, 0.67},
      {"runs of some ten", 0.1, 0.9},          {"runs of some thirty", 0.03, 0.97},
      {"whole words and more", 0.02, 0.995},   {"runs of 0 to 70 samples in turn", 0.0, 0.0},
  };
  std::vector<int32_t> lengths;
  for (int32_t m = 0; m <= 40; ++m) lengths.push_back(m);
  for (int32_t m : {63, 64, 65, 1000, std::numeric_limits<int32_t>::max()}) lengths.push_back(m);
  std::vector<int32_t> carried;
  for (int32_t r = 0; r <= 70; ++r) carried.push_back(r);
  carried.push_back(100000);
  std::vector<bool> everyLength;
  for (int32_t length = 0; length <= 70; ++length) {
    everyLength.insert(everyLength.end(), static_cast<size_t>(length), true);
    everyLength.insert(everyLength.end(), static_cast<size_t>(1 + length % 3), false);
  }
  int32_t clips = 0;
  for (const Case& k : cases) {
    std::mt19937 rng(7u);
    std::bernoulli_distribution starts(k.start);
    std::bernoulli_distribution goesOn(k.keep);
    std::uniform_int_distribution<int32_t> shortWord(1, 32);
    for (int32_t m : lengths) {
      for (int32_t r : carried) {
        std::vector<bool> samples = everyLength;
        if (k.start > 0.0) {
          samples.assign(12 * 32, false);
          bool set = r > 0;
          for (size_t i = 0; i < samples.size(); ++i) {
            set = set ? goesOn(rng) : starts(rng);
            samples[i] = set;
          }
        }
        FusedBlock::Clips fast{1.0, m, r, 0};
        FusedBlock::Clips slow = fast;
        size_t at = 0;
        for (int32_t w = 0; at < samples.size(); ++w) {
          // Most words whole, some short, as at the end of a stretch.
          const int32_t n = static_cast<int32_t>(
              std::min<size_t>(w % 3 == 2 ? shortWord(rng) : 32, samples.size() - at));
          uint32_t bits = 0;
          for (int32_t i = 0; i < n; ++i) {
            if (samples[at + static_cast<size_t>(i)]) bits |= 1u << i;
          }
          at += static_cast<size_t>(n);
          const uint32_t before = static_cast<uint32_t>(fast.run);
          FusedBlock::CountRuns(fast, bits, n);
          CountOneByOne(slow, bits, n);
          ASSERT_EQ(fast.clips, slow.clips)
              << k.name << ", run length " << m << ", carried " << r << ", word " << w << " of "
              << n << " samples " << std::hex << bits << " after a run of " << std::dec << before;
          ASSERT_EQ(fast.run, slow.run)
              << k.name << ", run length " << m << ", carried " << r << ", word " << w << " of "
              << n << " samples " << std::hex << bits;
        }
        clips += fast.clips;
      }
    }
  }
  EXPECT_GT(clips, 100000);
}

TEST(CountRuns, RunsOfEveryLengthAtEveryOffsetAndWordsWithNoSamples) {
  // One run of each length at each offset of a word, alone or beside a second one after
  // a gap of one, with and without a run carried in; a word of no samples leaves the
  // carried run as it is.
  for (int32_t m : {0, 1, 2, 3, 4, 7, 8, 16, 31, 32, 33, 64}) {
    for (int32_t r : {0, 1, 2, 5, 31, 40}) {
      for (int32_t offset = 0; offset < 32; ++offset) {
        for (int32_t length = 1; offset + length <= 32; ++length) {
          const uint32_t run = (length == 32 ? ~0u : (1u << length) - 1u) << offset;
          for (uint32_t bits :
               {run, run | (offset + length + 1 < 32 ? ~0u << (offset + length + 1) : 0u)}) {
            for (int32_t n : {32, std::min(32, offset + length + 3)}) {
              const uint32_t inWord = n == 32 ? bits : bits & ((1u << n) - 1u);
              FusedBlock::Clips fast{1.0, m, r, 3};
              FusedBlock::Clips slow = fast;
              FusedBlock::CountRuns(fast, inWord, n);
              CountOneByOne(slow, inWord, n);
              ASSERT_EQ(fast.clips, slow.clips) << "run length " << m << ", carried " << r << ", "
                                                << n << " samples " << std::hex << inWord;
              ASSERT_EQ(fast.run, slow.run) << "run length " << m << ", carried " << r << ", " << n
                                            << " samples " << std::hex << inWord;
            }
          }
        }
      }
      FusedBlock::Clips none{1.0, m, r, 3};
      FusedBlock::CountRuns(none, 0u, 0);
      EXPECT_EQ(none.run, r);
      EXPECT_EQ(none.clips, 3);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastPath,
                         ::testing::Values(FusedBlock::Kernel::kSse2, FusedBlock::Kernel::kAvx,
                                           FusedBlock::Kernel::kAvx2, FusedBlock::Kernel::kAvx512),
                         [](const ::testing::TestParamInfo<FusedBlock::Kernel>& kernel) {
                           return ::testing::PrintToString(kernel.param);
                         });

TEST(MaskedFloatScope, FlushesOnlyWhenAskedAndGivesTheCallerItsExactRegisterBack) {
  using Subnormals = MaskedFloatScope::Subnormals;
  const uint32_t original = MaskedFloatScope::Mxcsr();
  const uint32_t flush = MaskedFloatScope::kFlushBits;
  // The caller's own modes: flushing or not, a flag of its own raised, exceptions
  // unmasked, rounding towards zero.
  for (uint32_t start : {original & ~flush, original | 0x0040u, original | flush,
                         (original & ~flush) | 0x0020u, 0x1900u, 0x7F80u}) {
    for (Subnormals subnormals : {Subnormals::kKeep, Subnormals::kFlush}) {
      SCOPED_TRACE(::testing::Message()
                   << std::hex << start << (subnormals == Subnormals::kFlush ? " flush" : " keep"));
      // Either bit of the caller's alone zeroes the product: DAZ its input, FTZ its result.
      const bool flushes = subnormals == Subnormals::kFlush || (start & flush) != 0;
      _mm_setcsr(start);
      double product = -1.0;
      double broken = 0.0;
      {
        const MaskedFloatScope scope(subnormals);
        volatile double tiny = 1e-310;
        volatile double half = 0.5;
        volatile double zero = 0.0;
        product = tiny * half;                       // a subnormal input and result
        broken = 1.0 / (3.0 + zero * (1.0 / zero));  // divides by zero, then invalid
      }
      const uint32_t after = MaskedFloatScope::Mxcsr();
      _mm_setcsr(original);
      EXPECT_EQ(after, start);
      EXPECT_EQ(product == 0.0, flushes);
      EXPECT_TRUE(std::isnan(broken));
    }
  }
}

}  // namespace
