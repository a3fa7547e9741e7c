// Every entry point of the DLL called with raw argument words: each one must pop exactly
// its own arguments (stdcall, and thiscall for slot 0) and keep the registers a caller
// relies on, whatever the alignment of the stack it is handed.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/EffectFixture.h"
#include "support/TestSupport.h"
#include "tests/win32/AbiProbe.h"

namespace {

using probe::Word;
namespace abi = refhost::abi;

constexpr uint32_t kMisalignments[] = {0, 4, 8, 12};

const char* const kSlotNames[abi::kSlotCount] = {
    "Destroy",        "GetName",     "Start",           "Process",    "Stop",
    "GetPinName",     "SendSignalA", "SendSignalB",     "RequestA",   "RequestB",
    "OnFormatNotice", "GetItemData", "GetPinFormat",    "GetWindow",  "Reserved14",
    "Reserved15",     "Reserved16",  "SaveState",       "LoadState",  "SetSampleRate",
    "SetBlockLength", "Reserved21",  "OnFormatRequest", "Reserved23", "Reserved24",
    "RegisterItems"};

// Arguments a real host would pass, so that every slot does its actual work.
struct Arguments {
  explicit Arguments(int32_t block)
      : pins(abi::kFormatFloat64, sizeof(double), block), record{nullptr, abi::kFormatFloat64,
                                                                 0,       {},
                                                                 block,   block} {}
  testsupport::StereoBlock pins;
  abi::PinBuffer record;
  char text[abi::kItemBufferBytes] = {};

  std::vector<uint32_t> For(int slot, abi::Effect* effect) {
    const uint32_t self = Word(effect);
    switch (slot) {
      case 0:
        return {1};  // the object goes in ECX
      case 1:
        return {self, Word(text)};
      case 3:
        return {self, Word(pins.inputs()), Word(pins.outputs()), 0};
      case 5:
        return {self, 0, 0, Word(text)};
      case 8:
      case 9:
        return {self, 11, 22};
      case 10:
        return {self, 0, Word(&record), 0};
      case 11:
        return {self, Word(abi::kItemPeak), Word(text)};
      case 12:
        return {self, 0, 1, Word(&record)};
      case 14:
        return {self, 0};
      case 15:
        return {self, 0, 0, 0, 0, 0, 0, 0};
      case 16:
        return {self, 0, 0};
      case 19:
        return {self, 48000, 1};
      case 20:
        return {self, 512, 1};
      case 21:
        return {self, 0, 0, 0};
      case 22:
        return {self, 0, 0, Word(&record)};
      case 23:
        return {self, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      case 24:
        return {self, 0, 0, 0, 0};
      default:
        return {self};  // 2, 4, 6, 7, 13, 17, 18, 25: the object alone
    }
  }
};

// The probe itself tells the conventions apart: what it measures of these known
// functions is what it would measure of a slot declared the wrong way.
int32_t __attribute__((cdecl)) CallerPops(int32_t a, int32_t b, int32_t c) { return a + b + c; }
int32_t __attribute__((stdcall)) CalleePops(int32_t a, int32_t b, int32_t c) { return a + b + c; }
int32_t g_thisCallFlag = 0;
void* g_thisCallSelf = nullptr;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
int32_t __attribute__((thiscall)) ThisCall(void* self, int32_t flag) {
  g_thisCallSelf = self;
  g_thisCallFlag = flag;
  return 42;
}
#pragma GCC diagnostic pop
int32_t __attribute__((stdcall)) PopsTooMuch(int32_t a, int32_t, int32_t, int32_t) { return a; }

TEST(Probe, MeasuresWhatTheCalleeLeavesOnTheStack) {
  for (uint32_t misalign : kMisalignments) {
    const probe::ProbeResult cdecl =
        probe::Call(probe::Address(&CallerPops), {1, 2, 3}, 0, misalign);
    EXPECT_EQ(-12, cdecl.espDelta);
    EXPECT_EQ(6u, cdecl.eax);
    const probe::ProbeResult stdcall =
        probe::Call(probe::Address(&CalleePops), {1, 2, 3}, 0, misalign);
    EXPECT_EQ(0, stdcall.espDelta);
    EXPECT_EQ(6u, stdcall.eax);
    // A callee that believes in four arguments where three were pushed takes one too many.
    const probe::ProbeResult tooMuch =
        probe::Call(probe::Address(&PopsTooMuch), {1, 2, 3}, 0, misalign);
    EXPECT_EQ(4, tooMuch.espDelta);
    EXPECT_TRUE(cdecl.esiKept && cdecl.ediKept && stdcall.esiKept && stdcall.ediKept);
  }
}

TEST(Probe, HandsEcxToAThiscallFunction) {
  int object = 0;
  const probe::ProbeResult r = probe::Call(probe::Address(&ThisCall), {7}, Word(&object), 4);
  EXPECT_EQ(0, r.espDelta);
  EXPECT_EQ(42u, r.eax);
  EXPECT_EQ(&object, g_thisCallSelf);
  EXPECT_EQ(7, g_thisCallFlag);
}

const void* SlotAddress(abi::Effect* effect, int slot) {
  return reinterpret_cast<const void* const*>(effect->table)[slot];
}

class SlotConvention : public EffectTestP<std::tuple<int, uint32_t>> {};

TEST_P(SlotConvention, PopsExactlyItsArgumentsAndKeepsTheCallersRegisters) {
  const int slot = std::get<0>(GetParam());
  const uint32_t misalign = std::get<1>(GetParam());
  Arguments arguments(session().blockLength());
  const std::vector<uint32_t> args = arguments.For(slot, raw());
  ASSERT_EQ(static_cast<size_t>(abi::kSlotStackWords[slot]), args.size());

  const probe::ProbeResult r =
      probe::Call(SlotAddress(raw(), slot), args, slot == 0 ? Word(raw()) : 0, misalign);
  if (slot == 0) session().Forget();  // destroyed and released by the call itself

  EXPECT_EQ(0, r.espDelta) << kSlotNames[slot] << " left " << -r.espDelta
                           << " bytes on the stack (negative: popped too many)";
  EXPECT_TRUE(r.esiKept) << kSlotNames[slot] << " changed ESI";
  EXPECT_TRUE(r.ediKept) << kSlotNames[slot] << " changed EDI";
}

INSTANTIATE_TEST_SUITE_P(AllSlots, SlotConvention,
                         ::testing::Combine(::testing::Range(0, abi::kSlotCount),
                                            ::testing::ValuesIn(kMisalignments)),
                         [](const ::testing::TestParamInfo<std::tuple<int, uint32_t>>& p) {
                           const int slot = std::get<0>(p.param);
                           return std::string("Slot") + (slot < 10 ? "0" : "") +
                                  std::to_string(slot) + kSlotNames[slot] + "_Misalign" +
                                  std::to_string(std::get<1>(p.param));
                         });

// The measuring code runs double arithmetic; on a stack with only 4-byte alignment, as
// the 32-bit host gives it, it must still work and still pop its arguments.
class RunningProcessConvention : public EffectTestP<uint32_t> {};

TEST_P(RunningProcessConvention, MeasuresOnAnyStackAlignment) {
  const uint32_t misalign = GetParam();
  const int32_t block = session().blockLength();
  testsupport::StereoBlock pins(abi::kFormatFloat64, sizeof(double), block);
  testsupport::TwoSines sines(session().sampleRate(), -6.0, -20.0);
  std::vector<double> audio[2] = {std::vector<double>(block), std::vector<double>(block)};
  const refhost::PinFormatter formatter(refhost::PinFormat::kFloat64, session().sampleRange());

  effect().Start();
  // Two seconds: long enough for the smoothed RMS to settle.
  for (int b = 0; b < 2 * session().sampleRate() / block; ++b) {
    sines.Read(audio[0].data(), audio[1].data(), static_cast<size_t>(block));
    for (int c = 0; c < 2; ++c)
      formatter.Write(audio[c].data(), audio[c].size(), pins.input(c).data());
    const probe::ProbeResult r =
        probe::Call(SlotAddress(raw(), 3),
                    {Word(raw()), Word(pins.inputs()), Word(pins.outputs()), 0}, 0, misalign);
    ASSERT_EQ(0, r.espDelta);
    ASSERT_EQ(1u, r.eax);
  }
  const testsupport::Levels levels = testsupport::ReadLevels(effect());
  EXPECT_NEAR(-6.0, levels.peak[0], 0.1);
  EXPECT_NEAR(-20.0, levels.peak[1], 0.1);
  EXPECT_NEAR(-9.0, levels.rms[0], 0.1);
  EXPECT_NEAR(-23.0, levels.rms[1], 0.1);
  effect().Stop();
}

INSTANTIATE_TEST_SUITE_P(Alignments, RunningProcessConvention, ::testing::ValuesIn(kMisalignments),
                         [](const ::testing::TestParamInfo<uint32_t>& p) {
                           return "Misalign" + std::to_string(p.param);
                         });

class ExportConvention : public EffectTest {};

TEST_F(ExportConvention, LoadEffectAndUnLoadEffectPopTheirArguments) {
  const refhost::EffectLibrary& library = testenv::Quelmar();
  for (uint32_t misalign : kMisalignments) {
    SCOPED_TRACE("misalign " + std::to_string(misalign));
    probe::ProbeResult load{};
    ASSERT_TRUE(session().LoadWith([&](abi::HostCallback callback) {
      load = probe::Call(probe::Address(library.loadEffect()),
                         {Word(probe::Address(callback)), 7, 0}, 0, misalign);
      return reinterpret_cast<abi::Effect*>(static_cast<uintptr_t>(load.eax));
    }));
    EXPECT_EQ(0, load.espDelta);
    EXPECT_TRUE(load.esiKept && load.ediKept);
    // The object it returned is a working effect.
    EXPECT_EQ("Quelmar", effect().Name());

    const probe::ProbeResult unload =
        probe::Call(probe::Address(library.unLoadEffect()), {Word(raw())}, 0, misalign);
    session().Forget();
    EXPECT_EQ(0, unload.espDelta);
    EXPECT_TRUE(unload.esiKept && unload.ediKept);
    EXPECT_EQ(1u, unload.eax);
  }
}

TEST_F(ExportConvention, UnLoadEffectOfNullPopsItsArgumentAndAnswersOne) {
  const probe::ProbeResult r =
      probe::Call(probe::Address(testenv::Quelmar().unLoadEffect()), {0}, 0, 4);
  EXPECT_EQ(0, r.espDelta);
  EXPECT_EQ(1u, r.eax);
}

TEST_F(ExportConvention, DefPropsPopsItsArguments) {
  for (uint32_t misalign : kMisalignments) {
    char name[12] = {};
    int32_t value = 0;
    int32_t record[5] = {};
    const probe::ProbeResult r = probe::Call(probe::Address(testenv::Quelmar().defProps()),
                                             {Word(name), Word(&value), Word(record)}, 0, misalign);
    EXPECT_EQ(0, r.espDelta) << "misalign " << misalign;
    EXPECT_TRUE(r.esiKept && r.ediKept);
    EXPECT_EQ(75, value);
  }
}

// The host's own callback must pop its four words too, or the effect's stack breaks.
TEST_F(ExportConvention, HostCallbackPopsItsArguments) {
  const size_t before = session().calls().size();
  const probe::ProbeResult r =
      probe::Call(probe::Address(session().callback()), {Word(raw()), 1000, 5, 0}, 0, 8);
  EXPECT_EQ(0, r.espDelta);
  const std::vector<refhost::HostCall> calls = session().calls().Since(before);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(1000, calls[0].op);
  EXPECT_EQ(5, calls[0].value);
}

}  // namespace
