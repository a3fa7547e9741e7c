// Start and Stop, repeated, doubled and left out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/EffectFixture.h"
#include "support/TestSupport.h"

namespace {

namespace abi = refhost::abi;

// Puts a loaded effect through Start, Process, Stop and Unload, in the usual order and in odd
// ones, and reads the results back as the text of its level items. The fixture's session plays the
// host and keeps the item states, the calls made to it and the protocol errors. A constant sample
// s has to read 20*log10(s/32768) dB in both channels; while the effect is stopped, the items have
// to show the text below.
constexpr const char* kSilent = "L: -300.0  R: -300.0";

class Lifecycle : public EffectTest {};

TEST_F(Lifecycle, TwoHundredStartStopCyclesMeasureEveryTime) {
  effect().RegisterItems();
  for (int cycle = 0; cycle < 200; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    effect().Start();
    ASSERT_EQ(1, session().ItemState(abi::kItemPeak));
    ASSERT_EQ(1, session().ItemState(abi::kItemRms));
    // Two windows of a constant at half of full scale; the cycles alternate the level
    // so that a level left over from the last cycle shows.
    const double sample = cycle % 2 == 0 ? 16384.0 : 3276.8;
    testsupport::ProcessConstant(effect(), sample, 2048, session().blockLength());
    // 16384 / 32768 = 0.5 reads as -6.0 dB, and 3276.8 / 32768 = 0.1 as -20.0 dB.
    ASSERT_EQ(cycle % 2 == 0 ? "L: -6.0  R: -6.0" : "L: -20.0  R: -20.0",
              effect().ItemText(abi::kItemPeak));
    effect().Stop();
    ASSERT_EQ(kSilent, effect().ItemText(abi::kItemPeak));
    ASSERT_EQ(kSilent, effect().ItemText(abi::kItemRms));
    ASSERT_EQ(0, session().ItemState(abi::kItemPeak));
    ASSERT_EQ(0, session().ItemState(abi::kItemRms));
  }
  EXPECT_TRUE(session().protocolErrors().empty());
}

TEST_F(Lifecycle, StartTwiceWithoutStopStillMeasures) {
  effect().Start();
  testsupport::ProcessConstant(effect(), 16384.0, 2048, session().blockLength());
  effect().Start();
  // The second Start begins again from the quantisation step.
  testsupport::ProcessConstant(effect(), 0.0, 512, session().blockLength());
  // 512 zeros read as one step of the 16-bit scale, 20*log10(1/32768) = -90.3 dB. A peak kept from
  // before the second Start would show as -6.0.
  EXPECT_EQ("L: -90.3  R: -90.3", effect().ItemText(abi::kItemPeak));
  testsupport::ProcessConstant(effect(), 3276.8, 4096, session().blockLength());
  EXPECT_EQ("L: -20.0  R: -20.0", effect().ItemText(abi::kItemPeak));
  effect().Stop();
  EXPECT_EQ(kSilent, effect().ItemText(abi::kItemPeak));
}

// Outside Start and Stop the effect passes the audio through and measures nothing.
TEST_F(Lifecycle, ProcessBeforeStartAndAfterStopPassesThroughWithoutLevels) {
  const int32_t n = session().blockLength();
  for (int phase = 0; phase < 2; ++phase) {
    SCOPED_TRACE(phase == 0 ? "before Start" : "after Stop");
    if (phase == 1) {
      effect().Start();
      testsupport::ProcessConstant(effect(), 16384.0, 2048, n);
      effect().Stop();
    }
    // Counted after the Start and Stop of the second phase, so that only calls made during Process
    // matter.
    const size_t callsBefore = session().calls().size();
    for (int b = 0; b < 8; ++b) {
      testsupport::StereoBlock block(abi::kFormatFloat64, 8, n);
      for (int c = 0; c < 2; ++c) {
        // The channels of one block get different seeds, so that swapped channels would show.
        const std::vector<uint8_t> bytes =
            testsupport::RandomBytes(block.input(c).size(), 40 + b + c);
        std::memcpy(block.input(c).data(), bytes.data(), bytes.size());
      }
      EXPECT_EQ(1, effect().Process(block.inputs(), block.outputs()));
      ASSERT_EQ(block.input(0), block.output(0));
      ASSERT_EQ(block.input(1), block.output(1));
    }
    EXPECT_EQ(kSilent, effect().ItemText(abi::kItemPeak));
    EXPECT_EQ(kSilent, effect().ItemText(abi::kItemRms));
    EXPECT_EQ(callsBefore, session().calls().size());
  }
}

TEST_F(Lifecycle, UnloadWhileRunningAndAfterStartsWithoutStop) {
  effect().Start();
  testsupport::ProcessConstant(effect(), 1000.0, 2048, session().blockLength());
  EXPECT_EQ(1, session().Unload());
  // A fatal failure inside Load only returns from Load; the macro ends this test as well, before
  // the effect is used again.
  ASSERT_NO_FATAL_FAILURE(Load());
  effect().Start();
  effect().Start();
  EXPECT_EQ(1, session().Unload());
}

}  // namespace
