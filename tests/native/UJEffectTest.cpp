/*
 * Calls the slots of the base effect table directly, as a host would, to fix what an effect does
 * when it overrides nothing. The two requests and two signals reach the host callback, and its
 * answer comes back unchanged. The other slots return fixed defaults, leave the caller's buffers
 * alone and never call the host, which FakeHost shows by recording each call it receives.
 */
#include "host/UJEffect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/FakeHost.h"

namespace {

using quelmar::kBaseEffectTable;
using quelmar::PinBuffer;
using quelmar::UJEffect;
using quelmar_test::FakeHost;

// A plain effect: every slot at the base class's default.
class BaseEffectTest : public ::testing::Test {
 protected:
  FakeHost host;
  UJEffect effect{&kBaseEffectTable, &FakeHost::Callback};
  const quelmar::UJEffectTable& t = kBaseEffectTable;
};

TEST_F(BaseEffectTest, ForwardsRequestsAndSignalsToTheHost) {
  // An unlikely value, so that a slot returning a default of its own cannot pass for one that
  // hands back the host's answer.
  host.signalResult = -17;
  EXPECT_EQ(t.RequestA(&effect, 5, 9), -17);
  EXPECT_EQ(t.RequestB(&effect, 6, 10), -17);
  EXPECT_EQ(t.SendSignalA(&effect), -17);
  EXPECT_EQ(t.SendSignalB(&effect), -17);
  ASSERT_EQ(host.calls.size(), 4u);
  // Signals carry no arguments, so value and data must arrive as zero.
  const struct {
    int32_t op;
    int32_t value;
    intptr_t data;
  } expected[] = {{quelmar::kForwardA, 5, 9},
                  {quelmar::kForwardB, 6, 10},
                  {quelmar::kSignalA, 0, 0},
                  {quelmar::kSignalB, 0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(host.calls[i].op, expected[i].op);
    EXPECT_EQ(host.calls[i].value, expected[i].value);
    EXPECT_EQ(reinterpret_cast<intptr_t>(host.calls[i].data), expected[i].data);
    EXPECT_EQ(host.calls[i].effect, &effect);
  }
}

TEST_F(BaseEffectTest, OtherSlotsAnswerTheirDefaultsAndCallNobody) {
  char text[16];
  // Filled without a terminator so that any write shows, even a lone zero byte. The comparisons
  // therefore pass the length and cover all 16 bytes.
  std::memset(text, '#', sizeof text);
  t.GetName(&effect, text);
  EXPECT_FALSE(t.GetPinName(&effect, 0, 0, text));
  EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '#'));

  // Distinct non-zero fields, so that a format slot which filled in or cleared the record would be
  // noticed.
  PinBuffer record{nullptr, 0x1234, 7, 11, 13};
  PinBuffer* pins[2] = {&record, &record};
  t.Start(&effect);
  EXPECT_EQ(t.Process(&effect, pins, pins, 0), 1);
  t.Stop(&effect);
  t.OnFormatNotice(&effect, 0, &record, 0);
  EXPECT_EQ(t.OnFormatRequest(&effect, 0, 0, &record), 0);
  EXPECT_EQ(t.GetPinFormat(&effect, 0, 1, &record), 0);
  EXPECT_EQ(record.format, 0x1234u);
  EXPECT_EQ(record.count, 11);
  EXPECT_EQ(t.GetItemData(&effect, 1, text), 0);
  EXPECT_EQ(std::string(text, sizeof text), std::string(sizeof text, '#'));
  EXPECT_EQ(t.GetWindow(&effect), nullptr);
  EXPECT_EQ(t.Reserved14(&effect, 1), 0);
  EXPECT_EQ(t.Reserved15(&effect, 1, 2, 3, 4, 5, 6, 7), 1);
  EXPECT_EQ(t.Reserved16(&effect, 1, 2), 1);
  EXPECT_EQ(t.Reserved23(&effect, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), 0);
  EXPECT_EQ(t.Reserved24(&effect, 1, 2, 3, 4), 0);
  t.SaveState(&effect);
  t.LoadState(&effect);
  t.SetSampleRate(&effect, 48000, 1);
  t.SetBlockLength(&effect, 64, 1);
  t.Reserved21(&effect, 1, 2, 3);
  t.RegisterItems(&effect);
  // The effect is a member of the fixture, not a heap block, so its memory must not be released
  // here; the slot returns the same pointer. It comes after the other slots because they need a
  // live effect.
  EXPECT_EQ(t.destroy(&effect, 0), &effect);
  EXPECT_TRUE(host.calls.empty());
}

TEST(BaseEffect, WithoutACallbackTheHostAnswersZero) {
  // A null callback is allowed: signals and requests then answer 0 instead of calling through it.
  UJEffect effect{&kBaseEffectTable, nullptr};
  EXPECT_EQ(kBaseEffectTable.SendSignalA(&effect), 0);
  EXPECT_EQ(kBaseEffectTable.RequestB(&effect, 1, 2), 0);
}

}  // namespace
