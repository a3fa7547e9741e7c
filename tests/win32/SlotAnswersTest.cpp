// What each slot of the effect's table answers and writes, queried the way a host does.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/EffectFixture.h"
#include "support/TestSupport.h"
#include "tests/support/ParamName.h"

namespace {

namespace abi = refhost::abi;
using refhost::HostCall;

// A byte that still holds this value after a call counts as not written. Comparisons with char
// buffers cast it first: where char is signed, a stored 0xCD reads as -51 and would not equal the
// constant's 205.
constexpr uint8_t kUntouched = 0xCD;

// The calls the effect made to its host during f.
template <typename F>
std::vector<HostCall> CallsDuring(refhost::HostSession& session, F f) {
  // The log grows for the whole session, so its size is noted first and the calls after that mark
  // are returned. Without the mark, earlier calls would be counted as made by f.
  const size_t before = session.calls().size();
  f();
  return session.calls().Since(before);
}

class SlotAnswers : public EffectTest {};

TEST_F(SlotAnswers, GetNameWritesTheNameZeroFilledToTwelveBytes) {
  char text[16];
  std::memset(text, kUntouched, sizeof text);
  effect().GetName(text);
  // memcmp, not a string compare, so the padding counts too: seven letters plus five zeros make
  // the twelve bytes. A string compare would stop at the first zero and miss stale bytes behind
  // it.
  EXPECT_EQ(0, std::memcmp("Quelmar\0\0\0\0\0", text, 12));
  // The last four bytes are a guard zone that shows a write past the twelve.
  for (int i = 12; i < 16; ++i) EXPECT_EQ(static_cast<char>(kUntouched), text[i]) << "byte " << i;
}

struct PinNameCase {
  int32_t pin;
  int32_t direction;
  const char* text;  // null: the buffer stays as it was
};

std::ostream& operator<<(std::ostream& out, const PinNameCase& c) {
  return out << "pin " << c.pin << ", direction " << c.direction;
}

class PinNames : public EffectTestP<PinNameCase> {};

TEST_P(PinNames, NameTheDirectionAndNumberAndAnswerTrue) {
  const PinNameCase& c = GetParam();
  char text[32];
  std::memset(text, kUntouched, sizeof text);
  // The answer is 1 even for directions 2 and -1, where no name is written, so a caller can't tell
  // from it whether the buffer holds text.
  EXPECT_EQ(1, effect().GetPinName(c.pin, c.direction, text));
  if (c.text != nullptr) {
    // The buffer was filled without a single zero, so this match also needs the effect to write
    // the terminator itself.
    EXPECT_STREQ(c.text, text);
  } else {
    for (char b : text) ASSERT_EQ(static_cast<char>(kUntouched), b);
  }
}

// Pin 12 covers a number of two digits, and the directions 2 and -1 lie on either side of the two
// that have names.
INSTANTIATE_TEST_SUITE_P(Cases, PinNames,
                         ::testing::Values(PinNameCase{0, 0, "In[0]"}, PinNameCase{1, 0, "In[1]"},
                                           PinNameCase{0, 1, "Out[0]"}, PinNameCase{1, 1, "Out[1]"},
                                           PinNameCase{12, 1, "Out[12]"},
                                           PinNameCase{0, 2, nullptr}, PinNameCase{1, -1, nullptr}),
                         quelmar_test::ParamName());

// In these cases result follows the direction alone: 0 for direction 0, 1 for direction 1 and -1
// for others, which also leave the record as it was.
struct PinFormatCase {
  int32_t pin;
  int32_t direction;
  int32_t result;
  bool fills;
};

std::ostream& operator<<(std::ostream& out, const PinFormatCase& c) {
  return out << "pin " << c.pin << ", direction " << c.direction;
}

class PinFormats : public EffectTestP<PinFormatCase> {};

TEST_P(PinFormats, AskForDoublesInBlocksOfTheBlockLength) {
  const PinFormatCase& c = GetParam();
  // Filled with the pattern instead of zeros, so a field the effect forgets to set can't pass as a
  // correct zero, as byte8 otherwise could.
  abi::PinBuffer record;
  std::memset(&record, kUntouched, sizeof record);
  abi::PinBuffer before = record;
  EXPECT_EQ(c.result, effect().GetPinFormat(c.pin, c.direction, &record));
  if (!c.fills) {
    EXPECT_EQ(0, std::memcmp(&before, &record, sizeof record));
    return;
  }
  EXPECT_EQ(before.samples, record.samples);  // the data pointer is the host's
  EXPECT_EQ(0x02u, record.format);
  EXPECT_EQ(0, record.byte8);
  EXPECT_EQ(session().blockLength(), record.count);
  EXPECT_EQ(session().blockLength(), record.blockLength);
}

// Pin 5 in direction 1 gets the same answer as pins 0 and 1: the pin number isn't checked against
// a limit there.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinFormats,
    ::testing::Values(PinFormatCase{0, 0, 0, true}, PinFormatCase{1, 0, 0, true},
                      PinFormatCase{0, 1, 1, true}, PinFormatCase{1, 1, 1, true},
                      PinFormatCase{5, 1, 1, true}, PinFormatCase{0, 2, -1, false},
                      PinFormatCase{1, -1, -1, false}),
    quelmar_test::ParamName());

TEST_F(SlotAnswers, PinTypeItemIsTheHostsStreamInfoCopiedWhole) {
  // 333 differs from the 512 the session starts with, so the item has to carry the host's current
  // length and not one remembered from construction.
  session().SetBlockLength(333);
  uint8_t buffer[abi::kItemBufferBytes];
  std::memset(buffer, kUntouched, sizeof buffer);
  // Starts at -1 so that the expected 0 must come from the call.
  int32_t result = -1;
  const std::vector<HostCall> calls =
      CallsDuring(session(), [&] { result = effect().GetItemData(abi::kItemPinType, buffer); });
  EXPECT_EQ(0, result);

  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(abi::kGetStreamInfo, calls[0].op);
  EXPECT_EQ(0, calls[0].value);
  // The caller's buffer was full of the pattern, so 60 zero bytes here mean that the effect
  // supplied a cleared block instead of passing on what the caller's buffer held.
  EXPECT_EQ(std::vector<uint8_t>(60, 0), calls[0].bytes) << "handed over zeroed";

  // The expected answer is zero except for the four bytes at offset 12, which hold 333. In
  // little-endian order those are 4D 01 00 00.
  std::vector<uint8_t> expected(60, 0);
  const int32_t n = 333;
  std::memcpy(&expected[12], &n, 4);
  EXPECT_EQ(expected, std::vector<uint8_t>(buffer, buffer + 60));
  for (size_t i = 60; i < sizeof buffer; ++i) ASSERT_EQ(kUntouched, buffer[i]) << "byte " << i;
}

TEST_F(SlotAnswers, LevelItemsReadMinus300AfterConstruction) {
  // Neither Start nor a processed block comes before this, so the text is the state left by
  // construction. The two spaces between the channels are part of the compared string.
  for (int32_t id : {abi::kItemPeak, abi::kItemRms}) {
    char buffer[abi::kItemBufferBytes];
    std::memset(buffer, kUntouched, sizeof buffer);
    EXPECT_EQ(0, effect().GetItemData(id, buffer));
    EXPECT_STREQ("L: -300.0  R: -300.0", buffer) << "id " << id;
  }
}

TEST_F(SlotAnswers, OtherItemIdsLeaveTheBufferAndAnswerZero) {
  // An id without data still answers 0, the same as a served one, so the untouched buffer is what
  // tells them apart.
  for (int32_t id : {3, 4, -1, 1000}) {
    uint8_t buffer[abi::kItemBufferBytes];
    std::memset(buffer, kUntouched, sizeof buffer);
    const std::vector<HostCall> calls =
        CallsDuring(session(), [&] { EXPECT_EQ(0, effect().GetItemData(id, buffer)) << id; });
    EXPECT_TRUE(calls.empty()) << id;
    for (uint8_t b : buffer) ASSERT_EQ(kUntouched, b) << "id " << id;
  }
}

// The panel is built with the effect, hidden: the host shows it.
TEST_F(SlotAnswers, GetWindowAnswersTheHiddenPanelWindow) {
  const HWND window = static_cast<HWND>(effect().GetWindow());
  ASSERT_TRUE(IsWindow(window));
  // Asking again returns the same handle, so the call hands out an existing window and doesn't
  // create one each time.
  EXPECT_EQ(window, static_cast<HWND>(effect().GetWindow()));
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  EXPECT_STREQ(name, "UJ_MYBASEWND_Quelmar");
  EXPECT_FALSE(IsWindowVisible(window));
  RECT r = {};
  GetWindowRect(window, &r);
  // GetWindowRect gives screen coordinates of the whole window including its frame, so the size is
  // taken as differences, independent of where the panel sits.
  EXPECT_EQ(r.right - r.left, 314);
  EXPECT_EQ(r.bottom - r.top, 420);
}

// The windows find their module themselves: the panel, its controls and its classes are
// the library's, and the class icon is the library's own resource.
TEST_F(SlotAnswers, ThePanelItsControlsAndItsClassesBelongToTheLibrary) {
  constexpr int kClassIcon = 101;
  const HWND window = static_cast<HWND>(effect().GetWindow());
  ASSERT_TRUE(IsWindow(window));
  const auto module = static_cast<HINSTANCE>(testenv::Quelmar().module());
  ASSERT_NE(module, nullptr);
  // A library that passed GetModuleHandle(nullptr) when creating its windows would leave the
  // executable's handle here instead of its own.
  EXPECT_EQ(module, reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE)));
  // A set, since several controls may share a class: the test fixes which kinds of control exist,
  // not how many or in what order.
  std::set<std::string> classes;
  // Walks the direct children in z-order. Windows nested inside a control are not visited.
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    char name[64] = {};
    GetClassNameA(child, name, sizeof name);
    classes.insert(name);
    EXPECT_EQ(module, reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(child, GWLP_HINSTANCE)))
        << name;
  }
  EXPECT_EQ(classes, (std::set<std::string>{"ComboBox", "Edit", "UJ_TEXTLINEFX_Quelmare"}));

  WNDCLASSEXA panelClass = {};
  // GetClassInfoExA needs cbSize set before the call and fails without it.
  panelClass.cbSize = sizeof panelClass;
  ASSERT_TRUE(GetClassInfoExA(module, "UJ_MYBASEWND_Quelmar", &panelClass));
  WNDCLASSEXA lineClass = {};
  lineClass.cbSize = sizeof lineClass;
  EXPECT_TRUE(GetClassInfoExA(module, "UJ_TEXTLINEFX_Quelmare", &lineClass));
  // LoadIconA returns a shared handle, and loading the same resource again yields the same one.
  // That is why handles can be compared below, and why the icon isn't destroyed here.
  const HICON icon = LoadIconA(module, MAKEINTRESOURCEA(kClassIcon));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon, panelClass.hIcon);
}

TEST_F(SlotAnswers, ReservedSlotsAnswerTheirDefaultsWithoutCallingTheHost) {
  const abi::EffectTable& t = effect().table();
  abi::Effect* e = raw();
  const std::vector<HostCall> calls = CallsDuring(session(), [&] {
    EXPECT_EQ(0, t.reserved14(e, 5));
    EXPECT_EQ(1, t.reserved15(e, 1, 2, 3, 4, 5, 6, 7));
    EXPECT_EQ(1, t.reserved16(e, 1, 2));
    // This slot's result isn't looked at, so the empty call log below is the check that covers it.
    t.reserved21(e, 1, 2, 3);
    EXPECT_EQ(0, t.reserved23(e, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
    EXPECT_EQ(0, t.reserved24(e, 1, 2, 3, 4));
  });
  EXPECT_TRUE(calls.empty());
}

struct SignalCase {
  const char* name;
  // A plain function pointer, so the lambdas in the case list can't capture anything.
  int32_t (*send)(const refhost::EffectInstance&);
  int32_t op;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class Signals : public EffectTestP<SignalCase> {};

TEST_P(Signals, ReachTheHostAndReturnItsAnswer) {
  const SignalCase& c = GetParam();
  session().SetAnswer(c.op, 0x12345678);
  // Requests go to the host as signals; ForwardA and ForwardB never reach it.
  session().SetAnswer(abi::kForwardA, -2);
  // The answers differ per operation, so a request sent through the wrong one would return -2 or
  // -3 instead of 0x12345678.
  session().SetAnswer(abi::kForwardB, -3);
  int32_t result = 0;
  const std::vector<HostCall> calls = CallsDuring(session(), [&] { result = c.send(effect()); });
  EXPECT_EQ(0x12345678, result);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(c.op, calls[0].op);
  // RequestA and RequestB are called with 11 and 22, yet the host sees zeros: the arguments are
  // dropped on the way.
  EXPECT_EQ(0, calls[0].value);
  EXPECT_EQ(0u, calls[0].data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Signals,
    ::testing::Values(
        SignalCase{"SendSignalA", [](const refhost::EffectInstance& e) { return e.SendSignalA(); },
                   abi::kSignalA},
        SignalCase{"SendSignalB", [](const refhost::EffectInstance& e) { return e.SendSignalB(); },
                   abi::kSignalB},
        SignalCase{"RequestA", [](const refhost::EffectInstance& e) { return e.RequestA(11, 22); },
                   abi::kSignalA},
        SignalCase{"RequestB", [](const refhost::EffectInstance& e) { return e.RequestB(11, 22); },
                   abi::kSignalB}),
    [](const ::testing::TestParamInfo<SignalCase>& p) { return std::string(p.param.name); });

struct BlockLengthCase {
  int32_t length;
  int32_t selector;
  int32_t expected;
};

std::ostream& operator<<(std::ostream& out, const BlockLengthCase& c) {
  return out << "length " << c.length << ", selector " << c.selector;
}

class BlockLengths : public EffectTestP<BlockLengthCase> {};

TEST_P(BlockLengths, ChangeOnlyWithSelectorOne) {
  const BlockLengthCase& c = GetParam();
  // The cases that expect 512 rely on this starting length. If it changed, a selector that is
  // ignored could no longer be recognised.
  ASSERT_EQ(512, session().blockLength());
  effect().SetBlockLength(c.length, c.selector);
  abi::PinBuffer record{};
  // The length is read back through the pin record. The session's own length isn't changed in this
  // test, so 256 or 4096 here can only come from what the effect stored.
  effect().GetPinFormat(0, 1, &record);
  EXPECT_EQ(c.expected, record.count);
  EXPECT_EQ(c.expected, record.blockLength);
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockLengths,
                         ::testing::Values(BlockLengthCase{256, 1, 256},
                                           BlockLengthCase{4096, 1, 4096},
                                           BlockLengthCase{256, 0, 512},
                                           BlockLengthCase{256, 2, 512},
                                           BlockLengthCase{512, 1, 512}),
                         quelmar_test::ParamName());

// The window is the construction's window length times the sample rate the effect holds
// at Start. With a host block of one sample, the first window is complete when the peak
// item leaves the level of one quantisation step (-90.3 dB), where Start put it.
int64_t FirstWindowLength(const refhost::EffectInstance& effect) {
  effect.Start();
  int64_t frames = 0;
  // The limit keeps the loop finite if the level never changes. In that case the -6.0 check after
  // it fails.
  for (; frames < 100000; ++frames) {
    testsupport::ProcessConstant(effect, 16384.0, 1, 1);
    if (effect.ItemText(abi::kItemPeak) != "L: -90.3  R: -90.3") break;
  }
  // 16384 is half of the 16-bit full scale of 32768, and 20 * log10(0.5) is about -6.02 dB, shown
  // as -6.0.
  EXPECT_EQ("L: -6.0  R: -6.0", effect.ItemText(abi::kItemPeak));
  effect.Stop();
  // The break leaves before the increment, so the block that completed the window isn't counted
  // yet: a window of 1024 ends with frames at 1023.
  return frames + 1;
}

struct SampleRateCase {
  int32_t hostRate;  // what the host reports at construction
  int32_t newRate;   // then SetSampleRate, unless 0
  int32_t selector;
  int64_t window;  // samples
};

std::ostream& operator<<(std::ostream& out, const SampleRateCase& c) {
  return out << "host rate " << c.hostRate << ", then " << c.newRate << " with selector "
             << c.selector;
}

class SampleRates : public EffectTestP<SampleRateCase> {};

TEST_P(SampleRates, SizeTheWindowAtStart) {
  const SampleRateCase& c = GetParam();
  // The block length of 1 makes each processed block one sample, which FirstWindowLength needs to
  // count exactly. The macro stops the test if Load fails fatally, since an ASSERT inside Load
  // returns only from Load.
  ASSERT_NO_FATAL_FAILURE(Load(refhost::HostConfig{1, c.hostRate, abi::kRange16}));
  if (c.newRate != 0) effect().SetSampleRate(c.newRate, c.selector);
  EXPECT_EQ(c.window, FirstWindowLength(effect()));
}

// Worked through: 1024 / 44100 s at 88200 gives 2048 samples, and 1024 / 22050 s at 44100 also
// gives 2048. With no host rate, 0.023 * 44100 is 1014.3, cut to 1014.
INSTANTIATE_TEST_SUITE_P(
    Cases, SampleRates,
    ::testing::Values(SampleRateCase{44100, 0, 0, 1024},  // 1024 / 44100 s
                      SampleRateCase{48000, 0, 0, 1024},  // 1024 / 48000 s
                      SampleRateCase{44100, 88200, 1, 2048},
                      SampleRateCase{44100, 88200, 0, 1024},  // other selectors are ignored
                      SampleRateCase{44100, 88200, 2, 1024}, SampleRateCase{22050, 44100, 1, 2048},
                      SampleRateCase{0, 44100, 1, 1014}),  // no rate: 0.023 s
    quelmar_test::ParamName());

struct FormatChangeCase {
  const char* name;
  bool request;  // OnFormatRequest, else OnFormatNotice
  int32_t flag;  // OnFormatNotice's first argument
  uint32_t format;
  bool notifies;
};

void PrintTo(const FormatChangeCase& c, std::ostream* out) { *out << c.name; }

class FormatChanges : public EffectTestP<FormatChangeCase> {};

TEST_P(FormatChanges, NotifyTheHostInsideReconfigureNotices) {
  const FormatChangeCase& c = GetParam();
  abi::PinBuffer record{nullptr, c.format, 0, {}, 512, 512};
  // The bytes are copied before the call, so the comparison below shows that both notices carry
  // the record as the caller passed it.
  std::vector<uint8_t> recordBytes(sizeof record);
  std::memcpy(recordBytes.data(), &record, sizeof record);

  const std::vector<HostCall> calls = CallsDuring(session(), [&] {
    if (c.request) {
      // The answer is 0 for each format in the list, whether or not the host is notified.
      EXPECT_EQ(0, effect().OnFormatRequest(&record));
    } else {
      effect().OnFormatNotice(c.flag, &record);
    }
  });
  if (!c.notifies) {
    EXPECT_TRUE(calls.empty());
    return;
  }
  // The order matters as much as the set: the notices must fall between begin and end. It is an
  // ASSERT because the lines below index all five calls.
  ASSERT_EQ((std::vector<int32_t>{abi::kBeginReconfigure, abi::kFormatNoticeA, abi::kFormatNoticeB,
                                  abi::kFormatNoticeEnd, abi::kEndReconfigure}),
            refhost::OpsOf(calls));
  for (const HostCall& call : calls) EXPECT_EQ(0, call.value) << "op " << call.op;
  EXPECT_EQ(0u, calls[0].data);
  EXPECT_EQ(recordBytes, calls[1].bytes);
  EXPECT_EQ(recordBytes, calls[2].bytes);
  EXPECT_EQ(0u, calls[3].data);
  EXPECT_EQ(0u, calls[4].data);
  EXPECT_TRUE(session().protocolErrors().empty());
}

// 0x122 combines 0x100, 0x20 and 0x02 and notifies, so the 0x20 bit, silent alone, doesn't hold
// the others back. A nonzero notice flag suppresses the calls even for 0x100 and 0x02, which
// notify with flag 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatChanges,
    ::testing::Values(FormatChangeCase{"Request_0x20", true, 0, 0x20, false},
                      FormatChangeCase{"Request_0x100", true, 0, 0x100, true},
                      FormatChangeCase{"Request_0x01", true, 0, 0x01, true},
                      FormatChangeCase{"Request_0x02", true, 0, 0x02, true},
                      FormatChangeCase{"Request_0x40", true, 0, 0x40, false},
                      FormatChangeCase{"Request_0x1C", true, 0, 0x1C, false},
                      FormatChangeCase{"Request_0x122", true, 0, 0x122, true},
                      FormatChangeCase{"Notice_0x20", false, 0, 0x20, false},
                      FormatChangeCase{"Notice_0x100", false, 0, 0x100, true},
                      FormatChangeCase{"Notice_0x02", false, 0, 0x02, true},
                      FormatChangeCase{"NoticeFlag1_0x100", false, 1, 0x100, false},
                      FormatChangeCase{"NoticeFlag2_0x02", false, 2, 0x02, false}),
    [](const ::testing::TestParamInfo<FormatChangeCase>& p) { return std::string(p.param.name); });

// While running, a new format resizes the conversion buffer to the record's count: with
// the host's block length changed to match, a block of the new length is measured whole.
TEST_F(SlotAnswers, FormatChangeWhileRunningTakesTheNewBlockLength) {
  // Starting at 64 makes the later 1024 a real enlargement: a buffer still sized for the old
  // length couldn't hold the new block.
  ASSERT_NO_FATAL_FAILURE(Load(refhost::HostConfig{64, 44100, abi::kRange16}));
  effect().Start();
  session().SetBlockLength(1024);
  // The host's length and the effect's are separate values, so both are set before the new record
  // arrives.
  effect().SetBlockLength(1024, 1);
  abi::PinBuffer record{nullptr, abi::kFormatFloat64, 0, {}, 1024, 1024};
  effect().OnFormatRequest(&record);
  // One block completes the 1024-sample window at once.
  testsupport::ProcessConstant(effect(), 16384.0, 1024, 1024);
  // A window that was still incomplete would leave the peak at the -90.3 dB where Start put it.
  EXPECT_EQ("L: -6.0  R: -6.0", effect().ItemText(abi::kItemPeak));
  effect().Stop();
}

}  // namespace
