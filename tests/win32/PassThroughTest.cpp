// The audio goes through the effect bit for bit, in every sample format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/EffectFixture.h"
#include "support/TestSupport.h"

namespace {

namespace abi = refhost::abi;
using testsupport::StereoBlock;

// Feeds marked buffers through a started effect and compares them byte for byte, once for each row
// of the format table. The fixture loads the effect with a block length of kCount and starts it;
// each test then fills a block, bends its pin records if it needs to, calls Process and checks
// both what was written and what was left alone. Fresh marks in the output are what make an
// overrun or a wrong width visible. A last test, with a session of its own, checks the levels
// measured for a null input.
constexpr int32_t kCount = 257;  // odd, and not a power of two
constexpr int32_t kSpare = 16;
// Not zero, so that a zero-filled byte can be told from one that was not written.
constexpr uint8_t kUntouched = 0xA5;

struct FormatCase {
  const char* name;
  uint32_t flags;
  size_t width;  // bytes per sample the flags select; 0: none, the output is left alone
};

// clang-format off
const FormatCase kFormats[] = {
    {"F64_0x02", 0x02, 8},
    {"F64_0x40", 0x40, 8},     // taken as 0x02
    {"F64_0x42", 0x42, 8},
    {"F32_0x20", 0x20, 4},
    {"F32_0x24", 0x24, 4},     // 0x20 is tested before 0x04
    {"I32_0x04", 0x04, 4},
    {"I32_0x0C", 0x0C, 4},     // 0x04 before 0x08
    {"I16_0x08", 0x08, 2},
    {"I16_0x18", 0x18, 2},     // 0x08 before 0x10
    {"U8_0x10", 0x10, 1},
    {"None_0x00", 0x00, 0},
    {"None_0x101", 0x101, 0},  // no sample format among them
};
// clang-format on

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

// The test names are built from these, so they must be unique and hold only letters, digits and
// underscores.
std::string CaseName(const ::testing::TestParamInfo<FormatCase>& p) { return p.param.name; }

class PassThrough : public EffectTestP<FormatCase> {
 protected:
  void SetUp() override {
    EffectTestP<FormatCase>::SetUp();
    // If Load fails, SetUp returns here and Start is not called on an effect that did not load.
    ASSERT_NO_FATAL_FAILURE(Load(refhost::HostConfig{kCount, 44100, abi::kRange16}));
    effect().Start();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no session or no loaded effect to
    // stop.
    if (session_ != nullptr && session_->loaded()) effect().Stop();
  }

  // Random input bytes and outputs that hold a mark. The tests' blocks have 8 bytes per
  // sample whatever the format, so that a copy of the wrong width shows.
  void Randomize(StereoBlock& block, uint32_t seed) {
    for (int c = 0; c < 2; ++c) {
      const std::vector<uint8_t> bytes = testsupport::RandomBytes(block.input(c).size(), seed + c);
      std::copy(bytes.begin(), bytes.end(), block.input(c).begin());
      std::fill(block.output(c).begin(), block.output(c).end(), kUntouched);
    }
  }
};

TEST_P(PassThrough, CopiesCountSamplesAndNothingElse) {
  const FormatCase& f = GetParam();
  // Randomize uses seed and seed + 1, so steps of 2 give every buffer its own bytes: 1 and 2, then
  // 3 and 4, up to 19 and 20.
  for (uint32_t seed = 1; seed <= 20; seed += 2) {
    StereoBlock block(GetParam().flags, 8, kCount, kSpare);
    Randomize(block, seed);
    EXPECT_EQ(1, effect().Process(block.inputs(), block.outputs()));
    // For 16-bit samples 2 * 257 = 514 bytes; with width 0 nothing is compared and the whole
    // output must still hold the mark.
    const size_t copied = f.width * kCount;
    for (int c = 0; c < 2; ++c) {
      const std::vector<uint8_t>& in = block.input(c);
      const std::vector<uint8_t>& out = block.output(c);
      ASSERT_EQ(0, std::memcmp(in.data(), out.data(), copied)) << "channel " << c;
      for (size_t i = copied; i < out.size(); ++i) {
        ASSERT_EQ(kUntouched, out[i]) << "channel " << c << ", byte " << i << " past the count";
      }
    }
  }
}

TEST_P(PassThrough, TheOutputGetsTheInputsBlockWhateverItsOwnCountSays) {
  // Hosts that leave the output record's count at 0, or stale from another block.
  const FormatCase& f = GetParam();
  for (int32_t outCount : {0, 1, kCount / 2, kCount + kSpare + 100, -1}) {
    SCOPED_TRACE(outCount);
    StereoBlock block(f.flags, 8, kCount, kSpare);
    // The unsigned cast makes -1 wrap round to seed 2; the other counts give 3, 4, 131 and 376.
    Randomize(block, static_cast<uint32_t>(outCount) + 3u);
    for (int c = 0; c < 2; ++c) block.outRecord(c).count = outCount;
    EXPECT_EQ(1, effect().Process(block.inputs(), block.outputs()));
    const size_t copied = f.width * kCount;
    for (int c = 0; c < 2; ++c) {
      const std::vector<uint8_t>& out = block.output(c);
      ASSERT_EQ(0, std::memcmp(block.input(c).data(), out.data(), copied)) << "channel " << c;
      for (size_t i = copied; i < out.size(); ++i) {
        ASSERT_EQ(kUntouched, out[i])
            << "channel " << c << ", byte " << i << " past the input's count";
      }
    }
  }
}

TEST_P(PassThrough, LeavesSamplesInPlaceWhenOutputIsInput) {
  for (uint32_t seed = 100; seed < 110; ++seed) {
    StereoBlock block(GetParam().flags, 8, kCount, kSpare);
    Randomize(block, seed);
    const std::vector<uint8_t> original[2] = {block.input(0), block.input(1)};
    // Both records now point at the same memory, so the originals had to be copied first.
    for (int c = 0; c < 2; ++c) block.outRecord(c).samples = block.input(c).data();
    EXPECT_EQ(1, effect().Process(block.inputs(), block.outputs()));
    for (int c = 0; c < 2; ++c) ASSERT_EQ(original[c], block.input(c)) << "channel " << c;
  }
}

TEST_P(PassThrough, NullInputZeroFillsTheOutput) {
  const FormatCase& f = GetParam();
  StereoBlock block(f.flags, 8, kCount, kSpare);
  Randomize(block, 7);
  block.inRecord(0).samples = nullptr;
  const std::vector<uint8_t> right = block.input(1);
  EXPECT_EQ(1, effect().Process(block.inputs(), block.outputs()));
  const size_t written = f.width * kCount;
  const std::vector<uint8_t>& out = block.output(0);
  for (size_t i = 0; i < out.size(); ++i) {
    // For 16-bit samples bytes 0 to 513 must be zero and the rest marked; with width 0 every byte
    // stays marked.
    ASSERT_EQ(i < written ? 0 : kUntouched, out[i]) << "byte " << i;
  }
  EXPECT_EQ(0, std::memcmp(right.data(), block.output(1).data(), written));
}

TEST_P(PassThrough, NullOutputIsNotWritten) {
  StereoBlock block(GetParam().flags, 8, kCount, kSpare);
  Randomize(block, 9);
  block.outRecord(0).samples = nullptr;
  block.outRecord(1).samples = nullptr;
  const std::vector<uint8_t> original[2] = {block.input(0), block.input(1)};
  EXPECT_EQ(1, effect().Process(block.inputs(), block.outputs()));
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(original[c], block.input(c));
    // The records were cleared but the block still owns its output buffers, so a write to them
    // would show.
    for (uint8_t b : block.output(c)) ASSERT_EQ(kUntouched, b);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PassThrough, ::testing::ValuesIn(kFormats), CaseName);

// A silent input pin is measured as silence while the other channel carries a tone.
TEST(PassThroughLevels, NullInputIsMeasuredAsSilence) {
  refhost::HostSession session(testenv::Quelmar(), refhost::HostConfig{512, 44100, abi::kRange16});
  ASSERT_TRUE(session.Load());
  const refhost::EffectInstance& effect = session.effect();
  effect.Start();
  StereoBlock block(abi::kFormatFloat64, 8, 512);
  const double sample = 16384.0;
  // The buffer holds plain bytes, so each double is copied in rather than stored through a cast
  // pointer.
  for (int i = 0; i < 512; ++i) std::memcpy(&block.input(1)[8 * i], &sample, 8);
  block.inRecord(0).samples = nullptr;
  for (int b = 0; b < 300; ++b) effect.Process(block.inputs(), block.outputs());
  // 300 blocks of 512 are about 3.5 s. A running effect shows a silent channel as -150.0, not as
  // the -300.0 of a stopped one. For a constant, peak and RMS agree.
  EXPECT_EQ("L: -150.0  R: -6.0", effect.ItemText(abi::kItemPeak));
  EXPECT_EQ("L: -150.0  R: -6.0", effect.ItemText(abi::kItemRms));
  effect.Stop();
}

}  // namespace
