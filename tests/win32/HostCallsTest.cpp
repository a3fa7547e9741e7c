// The calls the effect makes to its host, in order and byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/EffectFixture.h"
#include "support/TestSupport.h"

namespace {

namespace abi = refhost::abi;
using refhost::HostCall;

// An item record as the host expects it: zeroed, then the given fields.
std::vector<uint8_t> ItemBytes(const char* name, uint8_t flag, uint8_t state, int32_t kind,
                               int32_t size, int32_t id) {
  // The fields end at byte 296, so the last four bytes, like the gaps between fields, are compared
  // as zeros.
  std::vector<uint8_t> bytes(300, 0);
  // The terminator is not copied; the zeroed buffer supplies it. A name must stay shorter than 280
  // bytes or it would run into the flag.
  std::memcpy(bytes.data(), name, std::strlen(name));
  bytes[280] = flag;
  bytes[281] = state;
  std::memcpy(&bytes[284], &kind, 4);
  std::memcpy(&bytes[288], &size, 4);
  std::memcpy(&bytes[292], &id, 4);
  return bytes;
}

// Name, flag, kind and size stay zero, so a state change that fills in more than the state and the
// id fails the comparison.
std::vector<uint8_t> StateBytes(uint8_t state, int32_t id) {
  return ItemBytes("", 0, state, 0, 0, id);
}

class HostCalls : public EffectTest {
 protected:
  // Notes the length of the log, runs f and returns only what was added, which keeps the calls
  // made while loading out of the result.
  template <typename F>
  std::vector<HostCall> During(F f) {
    const size_t before = session().calls().size();
    f();
    return session().calls().Since(before);
  }
};

TEST_F(HostCalls, LoadEffectAsksForBlockLengthThenSampleRate) {
  const std::vector<HostCall> calls = session().calls().Snapshot();
  // Fatal on a mismatch, because the loop indexes both entries.
  ASSERT_EQ(2u, calls.size());
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(abi::kGetStreamParam, calls[i].op);
    EXPECT_EQ(i, calls[i].value);
    EXPECT_EQ(1u, calls[i].data) << "data pointer value 1";
    EXPECT_EQ(raw(), calls[i].effect) << "the object being constructed";
    EXPECT_EQ(std::this_thread::get_id(), calls[i].thread);
  }
}

TEST_F(HostCalls, RegisterItemsSendsThreeZeroedRecords) {
  const std::vector<HostCall> calls = During([&] { effect().RegisterItems(); });
  ASSERT_EQ(3u, calls.size());
  // The order counts: RMS with id 2 is expected before Peak with id 1.
  const std::vector<uint8_t> expected[3] = {ItemBytes("RMS [dB]", 0, 0, 8, 1024, 2),
                                            ItemBytes("Peak [dB]", 0, 0, 8, 1024, 1),
                                            ItemBytes("Pin Type", 1, 0, 10, 60, 0)};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(abi::kRegisterItem, calls[i].op);
    EXPECT_EQ(0, calls[i].value);
    EXPECT_EQ(expected[i], calls[i].bytes) << "record " << i;
  }
  EXPECT_EQ("Peak [dB]", session().ItemName(abi::kItemPeak));
  EXPECT_EQ("RMS [dB]", session().ItemName(abi::kItemRms));
}

TEST_F(HostCalls, StartAsksRangeAndStreamThenSetsBothLevelItemsOn) {
  session().SetBlockLength(512);
  const std::vector<HostCall> calls = During([&] { effect().Start(); });
  ASSERT_EQ((std::vector<int32_t>{abi::kGetSampleRange, abi::kGetStreamInfo, abi::kSetItemState,
                                  abi::kSetItemState}),
            refhost::OpsOf(calls));
  EXPECT_EQ(1, calls[0].value);
  EXPECT_EQ(0u, calls[0].data);
  EXPECT_EQ(0, calls[1].value);
  EXPECT_EQ(std::vector<uint8_t>(60, 0), calls[1].bytes) << "a zeroed StreamInfo";
  EXPECT_EQ(4, calls[2].value);
  // As with registration, RMS (id 2) is switched before Peak (id 1); Stop keeps the same order.
  EXPECT_EQ(StateBytes(1, 2), calls[2].bytes);
  EXPECT_EQ(4, calls[3].value);
  EXPECT_EQ(StateBytes(1, 1), calls[3].bytes);
  EXPECT_EQ(1, session().ItemState(abi::kItemRms));
  EXPECT_EQ(1, session().ItemState(abi::kItemPeak));
  effect().Stop();
}

TEST_F(HostCalls, StopSetsBothLevelItemsOffAndReadsMinus300) {
  effect().Start();
  // Half of the 16-bit full scale: 20·log10(16384 / 32768) is -6.02, shown as -6.0.
  testsupport::ProcessConstant(effect(), 16384.0, 4096, session().blockLength());
  // Proves there was a real reading before Stop, so that the -300.0 afterwards is a change made by
  // Stop and not a level that was there all along.
  ASSERT_EQ("L: -6.0  R: -6.0", effect().ItemText(abi::kItemPeak));

  const std::vector<HostCall> calls = During([&] { effect().Stop(); });
  ASSERT_EQ((std::vector<int32_t>{abi::kSetItemState, abi::kSetItemState}), refhost::OpsOf(calls));
  EXPECT_EQ(4, calls[0].value);
  EXPECT_EQ(StateBytes(0, 2), calls[0].bytes);
  EXPECT_EQ(4, calls[1].value);
  EXPECT_EQ(StateBytes(0, 1), calls[1].bytes);
  EXPECT_EQ("L: -300.0  R: -300.0", effect().ItemText(abi::kItemPeak));
  EXPECT_EQ("L: -300.0  R: -300.0", effect().ItemText(abi::kItemRms));
}

TEST_F(HostCalls, ProcessAndQueriesDoNotCallTheHost) {
  effect().Start();
  const std::vector<HostCall> calls = During([&] {
    testsupport::ProcessConstant(effect(), 1000.0, 8192, session().blockLength());
    effect().ItemText(abi::kItemPeak);
    effect().ItemText(abi::kItemRms);
    char text[32];
    effect().GetName(text);
    effect().GetPinName(0, 0, text);
    abi::PinBuffer record{};
    effect().GetPinFormat(0, 1, &record);
  });
  EXPECT_TRUE(calls.empty());
  // Kept outside the recorded stretch, since Stop itself makes two host calls.
  effect().Stop();
}

TEST_F(HostCalls, UnLoadEffectCallsNothing) {
  effect().Start();
  effect().Stop();
  // Start and Stop have already made their calls by now, so only those of the unloading would be
  // counted.
  const std::vector<HostCall> calls = During([&] { EXPECT_EQ(1, session().Unload()); });
  EXPECT_TRUE(calls.empty());
}

// Every call of a whole session came with the effect's own pointer.
TEST_F(HostCalls, EveryCallbackCarriesTheEffectPointer) {
  effect().RegisterItems();
  effect().Start();
  testsupport::ProcessConstant(effect(), 1000.0, 2048, session().blockLength());
  // Unlike the two level items, whose text is read without calling the host, this one accounts for
  // a call in the total below.
  effect().ItemText(abi::kItemPinType);
  effect().Stop();
  const std::vector<HostCall> calls = session().calls().Snapshot();
  // Loading makes 2 calls, RegisterItems 3, Start 4 and Stop 2, which gives 11; processing makes
  // none, so the twelfth comes from reading the pin type item. A change to any of these steps
  // changes this total.
  EXPECT_EQ(12u, calls.size());
  for (const HostCall& call : calls) EXPECT_EQ(raw(), call.effect) << "op " << call.op;
  EXPECT_TRUE(session().protocolErrors().empty());
}

}  // namespace
