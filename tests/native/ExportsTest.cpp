// What the three exports do (host/EntryPoints), with the fake host's panel; the
// exports themselves, as the DLL carries them, are tested under Wine.
#include "host/EntryPoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/PlugIn.h"
#include "support/FakeHost.h"

namespace {

using quelmar::PlugIn;
using quelmar_test::FakeHost;
using quelmar_test::PanelOp;

// The table and callback are compared by address, so the effect must hold these very objects, not
// equivalents. Unloading must destroy the panel exactly once: a count of 0 would mean a leak, 2 a
// double destruction.
TEST(Exports, LoadEffectBuildsTheEffectWithItsTableAndCallback) {
  FakeHost host;
  quelmar::UJEffect* effect =
      quelmar::LoadEffect(&FakeHost::CreatePanel, &FakeHost::Callback, 4711, nullptr);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->table, &PlugIn::kTable);
  EXPECT_EQ(effect->callback, &FakeHost::Callback);
  EXPECT_EQ(quelmar::UnLoadEffect(effect), 1);
  EXPECT_EQ(host.Count(PanelOp::kDestroyed), 1);
}

TEST(Exports, WithoutAPanelFactoryTheEffectHasNoPanel) {
  FakeHost host;
  quelmar::UJEffect* effect = quelmar::LoadEffect(nullptr, &FakeHost::Callback, 4711, nullptr);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->table->GetWindow(effect), nullptr);
  effect->table->Start(effect);
  effect->table->Stop(effect);
  EXPECT_EQ(quelmar::UnLoadEffect(effect), 1);
  // The host was asked and told as usual; no panel was there to be built or called.
  EXPECT_GT(host.CountHost(quelmar::kGetStreamParam), 0);
  // Checks the whole call log, so even one call made through a panel during load, Start, Stop or
  // unload fails the test.
  for (const quelmar_test::Call& call : host.calls) EXPECT_FALSE(call.fromPanel);
}

TEST(Exports, UnLoadEffectOfNullDoesNothing) {
  FakeHost host;
  // Null still gives 1, the same result as a real unload, so the return value can't tell the two
  // apart.
  EXPECT_EQ(quelmar::UnLoadEffect(nullptr), 1);
  EXPECT_TRUE(host.calls.empty());
}

TEST(Exports, EffectWithoutACallbackRunsOnDefaults) {
  // No host to ask: block length and sample rate read 0, and Start gets no buffer.
  FakeHost host;
  quelmar::UJEffect* effect = quelmar::LoadEffect(&FakeHost::CreatePanel, nullptr, 0, nullptr);
  ASSERT_NE(effect, nullptr);
  // The cast is unchecked at run time; it holds because LoadEffect hands out the UJEffect base of
  // a PlugIn.
  auto& plugin = *static_cast<PlugIn*>(effect);
  EXPECT_EQ(plugin.blockLength(), 0);
  EXPECT_NEAR(plugin.windowLength(), 0.023, 1e-12);
  effect->table->Start(effect);
  EXPECT_EQ(plugin.conversionCapacity(), 0);
  EXPECT_EQ(plugin.fullScale(), 32768.0);
  double in[4] = {1, 2, 3, 4}, out[4] = {};
  quelmar::PinBuffer pin{in, 0x02, 0, 4, 4}, outPin{out, 0x02, 0, 4, 4};
  // Both channels share one input and one output buffer, so each output pin writes the same four
  // doubles. They must match the input bit for bit, even with a conversion capacity of 0.
  quelmar::PinBuffer* inputs[2] = {&pin, &pin};
  quelmar::PinBuffer* outputs[2] = {&outPin, &outPin};
  EXPECT_EQ(effect->table->Process(effect, inputs, outputs, 0), 1);
  EXPECT_EQ(std::memcmp(in, out, sizeof in), 0);
  effect->table->Stop(effect);
  EXPECT_EQ(quelmar::UnLoadEffect(effect), 1);
  EXPECT_TRUE(host.HostCalls(quelmar::kGetStreamParam).empty());
}

TEST(Exports, DefPropsNameTheEffectAndItsPins) {
  char name[16];
  // The '#' fill shows how far the write reaches: 7 letters and 5 zeros make 12 bytes, and the
  // last 4 stay '#'.
  std::memset(name, '#', sizeof name);
  int32_t value = -1;
  // Slots 0, 1 and 4 start at -1 and must become 2, 2 and 1; the distinct -7, -8 and -9 reveal any
  // write to the other slots.
  int32_t record[6] = {-1, -1, -7, -8, -1, -9};
  quelmar::DefProps(name, &value, record);
  EXPECT_EQ(std::memcmp(name, "Quelmar\0\0\0\0\0", 12), 0);
  EXPECT_EQ(std::string(name + 12, 4), "####");
  EXPECT_EQ(value, 75);
  const int32_t expected[6] = {2, 2, -7, -8, 1, -9};
  EXPECT_EQ(std::memcmp(record, expected, sizeof record), 0);

  std::memset(name, '#', sizeof name);
  value = -1;
  // A null record is skipped, while the name and value are still filled in.
  quelmar::DefProps(name, &value, nullptr);
  EXPECT_STREQ(name, "Quelmar");
  EXPECT_EQ(value, 75);
}

}  // namespace
