// The host's floating-point mode through the real DLL. Some hosts run with exceptions
// unmasked (MXCSR 0x1900, x87 0x1332), some with the x87 at single precision or rounding
// towards zero. Whatever the host set, every call into the DLL must come back without a
// trap, with the results a host in the default mode gets, and with the host's exact
// MXCSR and x87 control word, and no x87 flag raised that the host did not raise itself:
// under an unmasked control word such a flag would trap at the host's next x87
// instruction.
//
// One scenario drives every entry point that computes: LoadEffect, the slots, the
// panel's window procedures (its edits typed into and wheeled, its refresh timer, its
// painting) and UnLoadEffect. It runs once in the test program's own mode for the
// expected results, then in each host mode, where each call is made in that mode and
// the mode is read back right after it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "refhost/HostSession.h"
#include "support/TestEnvironment.h"
#include "support/TestSupport.h"

namespace {

namespace abi = refhost::abi;
using testsupport::StereoBlock;

constexpr int32_t kBlock = 1024;
constexpr int kBlocksPerSample = 100;  // enough windows for the default smoothing
constexpr UINT_PTR kRefreshTimer = 1;

// The x87 status bits a computation leaves behind: the six exception flags, the stack
// fault and the error summary that makes them pending.
constexpr uint16_t kX87Flags = 0x00FF;
// The control word's meaningful bits: exception masks, precision, rounding.
constexpr uint16_t kX87ControlBits = 0x0F3F;

struct FloatState {
  uint32_t mxcsr;
  uint16_t x87Control;
  uint16_t x87Flags;
  bool operator==(const FloatState& o) const {
    return mxcsr == o.mxcsr && x87Control == o.x87Control && x87Flags == o.x87Flags;
  }
};

std::ostream& operator<<(std::ostream& out, const FloatState& s) {
  char text[64];
  std::snprintf(text, sizeof text, "MXCSR %04X, x87 control %04X, flags %02X",
                static_cast<unsigned>(s.mxcsr), s.x87Control, s.x87Flags);
  return out << text;
}

struct HostMode {
  const char* name;
  uint32_t mxcsr;  // with the host's own status flags, if any
  uint16_t x87Control;
  uint16_t x87Flags;  // exception flags the host has raised itself
};

void PrintTo(const HostMode& mode, std::ostream* out) { *out << mode.name; }

const HostMode kModes[] = {
    {"DefaultDoublePrecision", 0x1F80, 0x027F, 0},
    {"DefaultExtendedPrecision", 0x1F80, 0x037F, 0},
    {"SseInvalidZeroOverflowUnmasked", 0x1900, 0x027F, 0},
    {"SseAllUnmasked", 0x0000, 0x037F, 0},
    {"X87InvalidZeroOverflowUnmasked", 0x1F80, 0x1332, 0},
    {"X87AllUnmaskedSinglePrecision", 0x1F80, 0x0040, 0},
    {"BothUnmasked", 0x1900, 0x1332, 0},
    {"RoundingTowardZero", 0x7F80, 0x0F7F, 0},
    {"FlushingHost", 0x9FC0, 0x027F, 0},
    {"HostFlagsAlreadyRaised", 0x1F80 | 0x3F, 0x037F, 0x3F},
};

FloatState ReadState() {
  uint32_t mxcsr = 0;
  uint16_t control = 0;
  uint16_t status = 0;
  asm volatile("stmxcsr %0\n\tfnstcw %1\n\tfnstsw %2"
               : "=m"(mxcsr), "=m"(control), "=m"(status)
               :
               : "memory");
  return FloatState{mxcsr, control, static_cast<uint16_t>(status & kX87Flags)};
}

// The protected-mode x87 environment, as fnstenv stores it.
struct X87Environment {
  uint32_t control;
  uint32_t status;
  uint32_t rest[5];
};

void EnterMode(const HostMode& mode) {
  X87Environment env;
  asm volatile("fnclex\n\tfnstenv %0" : "=m"(env) : : "memory");
  env.control = (env.control & ~0xFFFFu) | mode.x87Control;
  env.status = (env.status & ~static_cast<uint32_t>(kX87Flags)) | mode.x87Flags;
  asm volatile("fldenv %0\n\tldmxcsr %1" : : "m"(env), "m"(mode.mxcsr) : "memory");
}

void LeaveMode(const FloatState& own) {
  asm volatile("ldmxcsr %0\n\tfnclex\n\tfldcw %1"
               :
               : "m"(own.mxcsr), "m"(own.x87Control)
               : "memory");
}

// Outcomes of one scenario run, compared whole between the default mode and each host
// mode.
struct Outcome {
  std::vector<std::string> texts;
  std::vector<std::vector<std::vector<uint8_t>>> states;
};

class Scenario {
 public:
  // Without a mode the calls are made in the test program's own.
  explicit Scenario(const HostMode* mode) : mode_(mode) {}

  // Makes the call in the host's mode and checks what the host has afterwards.
  template <typename Call>
  void In(const std::string& what, Call&& call) {
    if (mode_ == nullptr) {
      call();
      return;
    }
    const FloatState own = ReadState();
    EnterMode(*mode_);
    const FloatState entered = ReadState();
    call();
    const FloatState after = ReadState();
    LeaveMode(own);
    ASSERT_EQ(entered.x87Control & kX87ControlBits, mode_->x87Control & kX87ControlBits);
    ASSERT_EQ(entered.mxcsr, mode_->mxcsr);
    EXPECT_EQ(entered, after) << what;
  }

  Outcome Run();

 private:
  void Text(const std::string& what, const std::string& text) {
    outcome_.texts.push_back(what + ": " + text);
  }
  // The queued messages (posted ones, paints, timers) handed to their windows. The DLL's
  // windows get theirs in the host's mode. The system's controls get theirs in the test's
  // own: Wine's controls and window manager compute in the caller's mode, and a host
  // whose x87 unmasks inexact results traps in them with or without the meter.
  void DispatchQueued(const std::string& what);
  void PlaySamples(const refhost::EffectInstance& effect, HWND panel);
  void WorkEdits(HWND panel);
  void LoadStates(refhost::HostSession& session);

  const HostMode* mode_;
  Outcome outcome_;
};

struct SampleCase {
  const char* name;
  double left;
  double right;
};

const SampleCase kSamples[] = {
    {"normal", 16384.0, -8192.0},
    {"silence", 0.0, 0.0},
    {"notANumberAndInfinity", std::numeric_limits<double>::quiet_NaN(), -HUGE_VAL},
    {"huge", 1e300, -1e300},
    {"subnormal", 1e-310, -4.9e-324},
    {"normalAgain", 16384.0, -8192.0},
};

// Typed into every edit: an overflow, not a number, a huge negative, an ordinary value.
const char* const kTyped[] = {"1e999", "nan", "-1e300", "0.5"};

std::string WindowText(HWND window) {
  char text[128] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

BOOL CALLBACK CollectEdit(HWND child, LPARAM list) {
  char name[16] = {};
  GetClassNameA(child, name, sizeof name);
  if (lstrcmpiA(name, "Edit") == 0) reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

std::vector<HWND> EditsOf(HWND panel) {
  std::vector<HWND> edits;
  EnumChildWindows(panel, CollectEdit, reinterpret_cast<LPARAM>(&edits));
  return edits;
}

// Whether the window's procedure is the DLL's (its own classes and its subclassed edits).
bool TheDllsWindow(HWND window) {
  const auto procedure = reinterpret_cast<LPCSTR>(GetWindowLongPtrA(window, GWLP_WNDPROC));
  HMODULE module = nullptr;
  return GetModuleHandleExA(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             procedure, &module) &&
         module == GetModuleHandleA("quelmar.dll");
}

void Scenario::DispatchQueued(const std::string& what) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (TheDllsWindow(msg.hwnd)) {
      In(what, [&] { DispatchMessageA(&msg); });
    } else {
      DispatchMessageA(&msg);
    }
  }
}

void Scenario::PlaySamples(const refhost::EffectInstance& effect, HWND panel) {
  StereoBlock pins(abi::kFormatFloat64, sizeof(double), kBlock);
  for (const SampleCase& s : kSamples) {
    SCOPED_TRACE(s.name);
    for (int32_t i = 0; i < kBlock; ++i) {
      std::memcpy(&pins.input(0)[8 * i], &s.left, 8);
      std::memcpy(&pins.input(1)[8 * i], &s.right, 8);
    }
    for (int b = 0; b < kBlocksPerSample; ++b) {
      In(std::string("Process ") + s.name, [&] { effect.Process(pins.inputs(), pins.outputs()); });
    }
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(0, std::memcmp(pins.input(c).data(), pins.output(c).data(), pins.countBytes()));
    }
    std::string peak, rms;
    In("GetItemData", [&] {
      peak = effect.ItemText(abi::kItemPeak);
      rms = effect.ItemText(abi::kItemRms);
    });
    Text(std::string(s.name) + " peak", peak);
    Text(std::string(s.name) + " RMS", rms);
    In("refresh timer", [&] { SendMessageA(panel, WM_TIMER, kRefreshTimer, 0); });
    RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    DispatchQueued("repaint");
  }
}

void Scenario::WorkEdits(HWND panel) {
  const std::vector<HWND> edits = EditsOf(panel);
  ASSERT_EQ(10u, edits.size());
  for (size_t e = 0; e < edits.size(); ++e) {
    const HWND edit = edits[e];
    const std::string name = "edit " + std::to_string(e);
    for (const char* typed : kTyped) {
      In(name + " typed " + typed, [&] {
        SetWindowTextA(edit, typed);
        SendMessageA(edit, WM_KILLFOCUS, 0, 0);
      });
      Text(name + " typed " + typed, WindowText(edit));
      In(name + " wheel",
         [&] { SendMessageA(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0); });
      DispatchQueued(name + " wheel");
      Text(name + " wheeled", WindowText(edit));
    }
  }
}

// Saved states whose every double is not a number, then huge: each setter holds the
// setting within its limits.
void Scenario::LoadStates(refhost::HostSession& session) {
  In("SaveState", [&] { session.SaveState(); });
  const std::vector<std::vector<uint8_t>> saved = session.chunks();
  outcome_.states.push_back(saved);
  for (const uint8_t fill : {uint8_t{0xFF}, uint8_t{0x7F}}) {
    std::vector<std::vector<uint8_t>> chunks = saved;
    for (std::vector<uint8_t>& chunk : chunks) std::fill(chunk.begin(), chunk.end(), fill);
    session.SetChunks(chunks);
    In("LoadState", [&] { session.LoadState(); });
    In("SaveState", [&] { session.SaveState(); });
    outcome_.states.push_back(session.chunks());
  }
}

Outcome Scenario::Run() {
  refhost::HostSession session(testenv::Quelmar(),
                               refhost::HostConfig{kBlock, 44100, abi::kRange16});
  bool loaded = false;
  In("LoadEffect", [&] { loaded = session.Load(); });
  if (!loaded) {
    ADD_FAILURE() << "LoadEffect returned null";
    return outcome_;
  }
  const refhost::EffectInstance& effect = session.effect();
  In("RegisterItems", [&] { effect.RegisterItems(); });
  const HWND panel = static_cast<HWND>(effect.GetWindow());
  EXPECT_NE(nullptr, panel);
  // Shown in the test's own mode: Wine's window manager computes showing a window in the
  // caller's mode, and traps there in a host whose x87 unmasks inexact results, with or
  // without the meter.
  ShowWindow(panel, SW_SHOWNOACTIVATE);
  DispatchQueued("show");
  In("Start", [&] { effect.Start(); });
  PlaySamples(effect, panel);
  WorkEdits(panel);
  LoadStates(session);
  In("Stop", [&] { effect.Stop(); });
  std::string stopped;
  In("GetItemData", [&] { stopped = effect.ItemText(abi::kItemPeak); });
  Text("stopped", stopped);
  In("UnLoadEffect", [&] { session.Unload(); });
  return outcome_;
}

class HostFloatMode : public ::testing::TestWithParam<HostMode> {};

TEST_P(HostFloatMode, EveryCallComputesAsInTheDefaultModeAndHandsTheModeBack) {
  const Outcome expected = Scenario(nullptr).Run();
  // The expected results themselves: broken samples loud, huge ones their true level.
  for (const char* text :
       {"normal peak: L: -6.0  R: -12.0", "notANumberAndInfinity peak: L: 0.0  R: 0.0",
        "huge peak: L: 5909.7  R: 5909.7"}) {
    EXPECT_NE(expected.texts.end(), std::find(expected.texts.begin(), expected.texts.end(), text))
        << text;
  }

  const Outcome seen = Scenario(&GetParam()).Run();
  EXPECT_EQ(expected.texts, seen.texts);
  EXPECT_EQ(expected.states, seen.states);
}

INSTANTIATE_TEST_SUITE_P(Modes, HostFloatMode, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<HostMode>& p) { return p.param.name; });

// The blocks a host may hand Process: the usual one and the ones that take the longer
// way (short, missing an input, without a format, without outputs, in place).
enum class Layout { kUsual, kShort, kMissingInput, kNoFormat, kNoOutputs, kInPlace };
const Layout kLayouts[] = {Layout::kUsual,    Layout::kShort,     Layout::kMissingInput,
                           Layout::kNoFormat, Layout::kNoOutputs, Layout::kInPlace};

// The audio path runs no x87 instruction: a host that left an x87 exception pending gets
// it back pending, where any x87 instruction in the meter would have fired it. For every
// format, at block lengths short and long and past a window's end, with random bytes
// (among the floats, NaNs, infinities, subnormals and huge values), full scale and
// silence, through every layout; each call is the slot's own, nothing of the test's code
// between entering the mode and reading it back.
TEST(AudioPathFloatMode, LeavesAPendingX87ExceptionPending) {
  struct Format {
    uint32_t flags;
    size_t width;
  };
  const Format formats[] = {{abi::kFormatFloat64, 8},
                            {abi::kFormatFloat32, 4},
                            {abi::kFormatInt32, 4},
                            {abi::kFormatInt16, 2},
                            {abi::kFormatUInt8, 1}};
  // Invalid operation unmasked, raised and so pending, over the SSE defaults.
  const HostMode pending{"pending", 0x1F80, 0x037E, 0x0081};
  for (const Format& f : formats) {
    for (const int32_t n : {16, 1024, 2500}) {
      SCOPED_TRACE("format " + std::to_string(f.flags) + ", block " + std::to_string(n));
      refhost::HostSession session(testenv::Quelmar(),
                                   refhost::HostConfig{n, 44100, abi::kRange16});
      ASSERT_TRUE(session.Load());
      session.effect().Start();
      abi::Effect* const effect = session.effect().get();
      const auto process = effect->table->process;
      StereoBlock pins(f.flags, f.width, n);
      for (int fill = 0; fill < 3; ++fill) {
        for (int c = 0; c < 2; ++c) {
          std::vector<uint8_t>& in = pins.input(c);
          if (fill == 0) in = testsupport::RandomBytes(in.size(), 7u + static_cast<uint32_t>(c));
          if (fill == 1) std::fill(in.begin(), in.end(), uint8_t{0x7F});
          if (fill == 2) std::fill(in.begin(), in.end(), uint8_t{0});
          pins.inRecord(c).samples = in.data();
        }
        for (const Layout layout : kLayouts) {
          abi::PinBuffer in[2] = {pins.inRecord(0), pins.inRecord(1)};
          abi::PinBuffer out[2] = {pins.outRecord(0), pins.outRecord(1)};
          abi::PinBuffer* inputs[2] = {&in[0], &in[1]};
          abi::PinBuffer* outputs[2] = {&out[0], &out[1]};
          abi::PinBuffer** outs = outputs;
          if (layout == Layout::kShort) in[0].count = in[1].count = n / 2;
          if (layout == Layout::kMissingInput) inputs[1] = nullptr;
          if (layout == Layout::kNoFormat) in[1].format = 0;
          if (layout == Layout::kNoOutputs) outs = nullptr;
          if (layout == Layout::kInPlace) outs = inputs;
          const FloatState own = ReadState();
          EnterMode(pending);
          const FloatState entered = ReadState();
          for (int b = 0; b < 3; ++b) process(effect, inputs, outs, 0);
          const FloatState after = ReadState();
          LeaveMode(own);
          ASSERT_EQ(0x0081, entered.x87Flags & 0x0081) << "the exception was not pending";
          EXPECT_EQ(entered, after) << "fill " << fill << ", layout " << static_cast<int>(layout);
        }
      }
      session.effect().Stop();
      session.Unload();
    }
  }
}

}  // namespace
