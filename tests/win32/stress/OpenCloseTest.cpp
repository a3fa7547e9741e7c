// Five hundred effects from the real DLL, each with its panel, opened and closed the
// way a host does: some hidden, most shown, many with audio on a processing thread and
// refresh ticks, some closed while running or while their held maxima fall, some two
// at a time. Every cycle must give back each window, timer, class, device context, GDI
// and GDI+ object, GDI+ token and heap block the DLL made, and the process must not
// grow over the run.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "refhost/HostSession.h"
#include "support/DllResourceCounter.h"
#include "support/MemorySnapshot.h"
#include "support/ProcessingThread.h"
#include "support/TestEnvironment.h"

namespace {

using quelmar_test::DllResourceCounter;
using quelmar_test::MemorySnapshot;
using quelmar_test::ProcessingThread;

constexpr int kCycles = 500;
constexpr int kWarmUpCycles = 25;
// Growth allowed from the end of the warm-up to the end of the run. A leak of one
// small block per cycle would pass the heap slack only if it stayed below ~130 bytes;
// the DLL's own blocks are counted exactly by the counter in any case.
constexpr int64_t kHeapSlackBytes = 64 * 1024;
constexpr int64_t kPrivateSlackBytes = 1024 * 1024;

struct CycleKind {
  const char* name;
  bool shown;
  bool audio;
  bool stopBeforeClose;
  bool fallingMaxima;  // both maximum styles Fall, loaded through the saved state
  int32_t range;
  int effects;  // open at once; closed in reverse order
};

const CycleKind kKinds[] = {
    {"hidden, no audio", false, false, true, false, refhost::abi::kRange16, 1},
    {"shown, no audio", true, false, true, false, refhost::abi::kRange16, 1},
    {"shown, audio, stopped, closed", true, true, true, false, refhost::abi::kRange16, 1},
    {"shown, audio, closed while running", true, true, false, false, refhost::abi::kRange32, 1},
    {"shown, audio, closed while the maxima fall", true, true, true, true, refhost::abi::kRange16,
     1},
    {"two shown at once, audio", true, true, true, false, refhost::abi::kRange32, 2},
};

bool ClassRegistered(HMODULE module, const char* name) {
  WNDCLASSA found = {};
  return GetClassInfoA(static_cast<HINSTANCE>(module), name, &found) != 0;
}

// The host's own top-level window, which owns the panels.
class HostWindow {
 public:
  HostWindow()
      : hwnd_(CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 700, 500, 200, 120, nullptr,
                              nullptr, GetModuleHandleA(nullptr), nullptr)) {}
  ~HostWindow() { DestroyWindow(hwnd_); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_;
};

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Sets both maximum styles to Fall through the host's saved state.
void LoadFallingStyles(refhost::HostSession& session) {
  session.SaveState();
  std::vector<std::vector<uint8_t>> chunks = session.chunks();
  ASSERT_EQ(chunks.size(), 11u);
  const int32_t fall = 2;
  std::memcpy(chunks[3].data(), &fall, 4);
  std::memcpy(chunks[4].data(), &fall, 4);
  session.SetChunks(chunks);
  session.LoadState();
}

struct OpenEffect {
  std::unique_ptr<refhost::HostSession> session;
  std::unique_ptr<ProcessingThread> processing;
  HWND panel = nullptr;
};

void RunCycle(refhost::EffectLibrary& library, HWND host, const CycleKind& kind, int cycle) {
  std::vector<OpenEffect> open(static_cast<size_t>(kind.effects));
  for (size_t i = 0; i < open.size(); ++i) {
    OpenEffect& e = open[i];
    refhost::HostConfig config;
    config.blockLength = 256;
    config.sampleRate = 48000;
    config.sampleRange = kind.range;
    e.session = std::make_unique<refhost::HostSession>(library, config);
    ASSERT_TRUE(e.session->Load(0, host));
    e.session->effect().RegisterItems();
    e.panel = static_cast<HWND>(e.session->effect().GetWindow());
    ASSERT_TRUE(IsWindow(e.panel));
    if (kind.fallingMaxima) {
      ASSERT_NO_FATAL_FAILURE(LoadFallingStyles(*e.session));
    }
    if (kind.shown) {
      SetWindowPos(e.panel, HWND_TOP, 20 + 330 * static_cast<int>(i), 20, 0, 0,
                   SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    }
  }
  Pump();
  if (kind.audio) {
    const double fullScale = kind.range == refhost::abi::kRange32 ? 2147483392.0 : 32768.0;
    for (OpenEffect& e : open) {
      e.session->effect().Start();
      e.processing = std::make_unique<ProcessingThread>(*e.session, fullScale, 0);
      e.processing->SetSignal(
          cycle % 2 == 0 ? ProcessingThread::Signal::kSine : ProcessingThread::Signal::kClipping,
          -6.0);
      e.processing->Start(static_cast<uint32_t>(cycle));
    }
    // The ticks below are to meet running audio, and a refresh with little to draw is
    // over in far less time than a thread takes to start: each has its first block first.
    for (const OpenEffect& e : open) {
      const DWORD started = GetTickCount();
      while (e.processing->blocks() == 0 && GetTickCount() - started < 5000) Sleep(1);
    }
    // Refresh ticks and the bars' own timer messages while the audio runs.
    for (int tick = 0; tick < 4; ++tick) {
      for (const OpenEffect& e : open) {
        for (WPARAM id : {1, 10, 11, 50, 51}) SendMessageA(e.panel, WM_TIMER, id, 0);
      }
      Pump();
      Sleep(1);
    }
    for (OpenEffect& e : open) {
      e.processing->Stop();
      ASSERT_GT(e.processing->blocks(), 0);
      ASSERT_EQ(e.processing->mismatches(), 0);
      if (kind.stopBeforeClose) e.session->effect().Stop();
    }
    Pump();
  }
  for (auto e = open.rbegin(); e != open.rend(); ++e) {
    ASSERT_EQ(e->session->Unload(), 1);
    ASSERT_FALSE(IsWindow(e->panel));
    ASSERT_TRUE(e->session->protocolErrors().empty()) << e->session->protocolErrors().front();
  }
  // Late messages for the windows that are gone are dropped by the system.
  Pump();
}

TEST(OpenCloseTest, FiveHundredEffectsWithTheirPanelsGiveBackEverything) {
  refhost::EffectLibrary& library = testenv::Quelmar();
  ASSERT_TRUE(library.isOpen());
  const auto module = static_cast<HMODULE>(library.module());
  HostWindow host;
  ASSERT_NE(host.hwnd(), nullptr);

  DllResourceCounter counter(module);
  for (const char* f :
       {"CreateWindowExA", "DestroyWindow", "SetTimer", "KillTimer", "RegisterClassExA",
        "UnregisterClassA", "CreateSolidBrush", "DeleteObject", "GdiplusStartup", "GdiplusShutdown",
        "GdipCreateFromHDC", "malloc", "free"}) {
    ASSERT_TRUE(counter.hooked(f)) << f;
  }

  MemorySnapshot afterWarmUp;
  DllResourceCounter::Live keptAfterWarmUp;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    const CycleKind& kind = kKinds[cycle % (sizeof kKinds / sizeof kKinds[0])];
    ASSERT_NO_FATAL_FAILURE(RunCycle(library, host.hwnd(), kind, cycle))
        << "cycle " << cycle << ": " << kind.name;
    const DllResourceCounter::Live live = counter.live();
    ASSERT_TRUE(live.noHandles()) << "cycle " << cycle << " (" << kind.name << ") left "
                                  << live.Describe();
    // The DLL's runtime keeps a block or two for good on first use; after the warm-up
    // every cycle must end with exactly those.
    if (cycle >= kWarmUpCycles) {
      ASSERT_EQ(live.heapBlocks, keptAfterWarmUp.heapBlocks)
          << "cycle " << cycle << " (" << kind.name << ")";
      ASSERT_EQ(live.heapBytes, keptAfterWarmUp.heapBytes) << "cycle " << cycle;
    }
    ASSERT_FALSE(ClassRegistered(module, "UJ_MYBASEWND_Quelmar")) << "cycle " << cycle;
    ASSERT_FALSE(ClassRegistered(module, "UJ_TEXTLINEFX_Quelmare")) << "cycle " << cycle;
    if (cycle + 1 == kWarmUpCycles) {
      afterWarmUp = MemorySnapshot::Take();
      keptAfterWarmUp = live;
    }
  }
  const MemorySnapshot atEnd = MemorySnapshot::Take();

  // Proof that the cycles did what they say, and the numbers for the record.
  EXPECT_EQ(counter.calls("GdiplusStartup"), counter.calls("GdiplusShutdown"));
  EXPECT_GE(counter.calls("GdiplusStartup"), kCycles);
  EXPECT_GT(counter.calls("SetTimer"), kCycles);
  EXPECT_GT(counter.calls("GdipCreateFromHDC"), 0);
  std::printf(
      "%d cycles: CreateWindowExA %d, DestroyWindow %d, SetTimer %d, KillTimer %d, "
      "RegisterClassExA %d, UnregisterClassA %d, GDI objects made %d, GdiplusStartup %d, "
      "GdipCreateFromHDC %d, malloc %d, free %d\n",
      kCycles, counter.calls("CreateWindowExA"), counter.calls("DestroyWindow"),
      counter.calls("SetTimer"), counter.calls("KillTimer"), counter.calls("RegisterClassExA"),
      counter.calls("UnregisterClassA"),
      counter.calls("CreateSolidBrush") + counter.calls("CreateCompatibleDC") +
          counter.calls("CreateCompatibleBitmap") + counter.calls("CreateFontA"),
      counter.calls("GdiplusStartup"), counter.calls("GdipCreateFromHDC"), counter.calls("malloc"),
      counter.calls("free"));
  std::printf("DLL heap blocks kept from the warm-up on: %d (%u bytes)\n",
              keptAfterWarmUp.heapBlocks, static_cast<unsigned>(keptAfterWarmUp.heapBytes));
  std::printf(
      "after %d warm-up cycles: private %lld bytes, heaps %lld bytes in %lld blocks\n"
      "after %d cycles:         private %lld bytes, heaps %lld bytes in %lld blocks\n",
      kWarmUpCycles, static_cast<long long>(afterWarmUp.privateBytes),
      static_cast<long long>(afterWarmUp.heapBusyBytes),
      static_cast<long long>(afterWarmUp.heapBusyBlocks), kCycles,
      static_cast<long long>(atEnd.privateBytes), static_cast<long long>(atEnd.heapBusyBytes),
      static_cast<long long>(atEnd.heapBusyBlocks));
  std::fflush(stdout);
  EXPECT_GT(afterWarmUp.heapBusyBytes, 0);
  EXPECT_GT(afterWarmUp.privateBytes, 0);
  EXPECT_LE(atEnd.heapBusyBytes - afterWarmUp.heapBusyBytes, kHeapSlackBytes);
  EXPECT_LE(atEnd.privateBytes - afterWarmUp.privateBytes, kPrivateSlackBytes);
}

}  // namespace
