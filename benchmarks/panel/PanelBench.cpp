// One refresh of the real DLL's panel (the 250 ms tick: both bars and the six readouts
// brought up to date) beside one full repaint of the panel window, from one run. The
// tick is delivered straight to the panel's window (WM_TIMER, identifier 1) while the
// effect runs, so each sample also holds the tick's own killing and re-arming of its
// timer, which is measured apart for reference. Between two refreshes one block of a
// sine is processed:
//  - steady: the same block at -6 dBFS every time, so that once the smoothing has
//    settled (in the warm-up) nothing the panel shows changes;
//  - changing: alternately at -6 and -30 dBFS, so that every refresh has new levels to
//    draw and new texts to write.
// One full repaint is the panel window's own: InvalidateRect of the client area with
// erase, then UpdateWindow; the controls keep their pixels. What uncovering the panel
// makes of its client area is timed too, for reference: RedrawWindow of the whole client
// area with RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW, so that the
// panel and every control paint again before it returns.
//
//   panelbench.exe QUELMAR_DLL [REFRESHES]
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "refhost/EffectLibrary.h"
#include "refhost/HostSession.h"

namespace {

constexpr int kBlock = 1024;  // one detector window at 44100 Hz: new levels every block

double Microseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1e6 /
         static_cast<double>(frequency.QuadPart);
}

void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

struct Summary {
  double median;
  double p99;
  double mean;
};

Summary Summarise(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  double sum = 0.0;
  for (double s : samples) sum += s;
  const size_t n = samples.size();
  return Summary{samples[n / 2], samples[std::min(n - 1, n * 99 / 100)],
                 sum / static_cast<double>(n)};
}

class SineBlock {
 public:
  SineBlock() {
    for (int c = 0; c < 2; ++c) {
      in_[c].resize(kBlock);
      out_[c].resize(kBlock);
      inRecord_[c] = {in_[c].data(), refhost::abi::kFormatFloat64, 0, {}, kBlock, kBlock};
      outRecord_[c] = {out_[c].data(), refhost::abi::kFormatFloat64, 0, {}, kBlock, kBlock};
      ins_[c] = &inRecord_[c];
      outs_[c] = &outRecord_[c];
    }
  }
  void Process(refhost::HostSession& session, double levelDb) {
    const double amplitude = 32768.0 * std::pow(10.0, levelDb / 20.0);
    for (int i = 0; i < kBlock; ++i) {
      in_[0][i] = in_[1][i] = amplitude * std::sin(2.0 * 3.14159265358979323846 * i / 64.0);
    }
    session.Process(ins_, outs_);
  }

 private:
  std::vector<double> in_[2];
  std::vector<double> out_[2];
  refhost::abi::PinBuffer inRecord_[2];
  refhost::abi::PinBuffer outRecord_[2];
  refhost::abi::PinBuffer* ins_[2];
  refhost::abi::PinBuffer* outs_[2];
};

enum class Levels { kSteady, kChanging };

// Refresh ticks of a running effect whose panel is shown or hidden.
Summary TimeRefreshes(refhost::HostSession& session, HWND panel, bool shown, Levels levels,
                      int refreshes) {
  ShowWindow(panel, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
  Pump();
  SineBlock block;
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(refreshes));
  // The first fifty warm up; steady levels settle there.
  for (int i = -50; i < refreshes; ++i) {
    const bool loud = levels == Levels::kSteady || i % 2 == 0;
    block.Process(session, loud ? -6.0 : -30.0);
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    SendMessageA(panel, WM_TIMER, 1, 0);
    QueryPerformanceCounter(&t1);
    if (i >= 0) samples.push_back(Microseconds(t0, t1));
    Pump();
  }
  return Summarise(samples);
}

// Full repaints of the shown panel: its whole client area invalidated with erase and
// painted before the call returns.
enum class Repaint {
  kUncovered,  // RedrawWindow with RDW_ALLCHILDREN: every control paints too
  kPanelOnly,  // InvalidateRect + UpdateWindow: the panel clips its children away
};

Summary TimeFullRepaints(HWND panel, Repaint repaint, int repeats) {
  ShowWindow(panel, SW_SHOWNOACTIVATE);
  Pump();
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(repeats));
  for (int i = -50; i < repeats; ++i) {
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    if (repaint == Repaint::kUncovered) {
      RedrawWindow(panel, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    } else {
      InvalidateRect(panel, nullptr, TRUE);
      UpdateWindow(panel);
    }
    QueryPerformanceCounter(&t1);
    if (i >= 0) samples.push_back(Microseconds(t0, t1));
    Pump();
  }
  return Summarise(samples);
}

// SetTimer of a running timer on a window of our own, as the tick re-arms it after the
// refresh.
Summary TimeTimerRearm(int repeats) {
  const HWND window = CreateWindowExA(0, "STATIC", "timer", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
  SetTimer(window, 1, 250, nullptr);
  std::vector<double> samples;
  for (int i = 0; i < repeats; ++i) {
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    SetTimer(window, 1, 250, nullptr);
    QueryPerformanceCounter(&t1);
    samples.push_back(Microseconds(t0, t1));
  }
  DestroyWindow(window);
  return Summarise(samples);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: panelbench QUELMAR_DLL [REFRESHES]\n");
    return 2;
  }
  const int refreshes = argc > 2 ? std::max(100, std::atoi(argv[2])) : 2000;
  refhost::EffectLibrary library;
  if (!library.Open(argv[1])) {
    std::fprintf(stderr, "panelbench: %s\n", library.error().c_str());
    return 2;
  }
  refhost::HostConfig config;
  config.blockLength = kBlock;
  config.sampleRate = 44100;
  refhost::HostSession session(library, config);
  if (!session.Load()) {
    std::fprintf(stderr, "panelbench: LoadEffect returned null\n");
    return 2;
  }
  session.effect().RegisterItems();
  const HWND panel = static_cast<HWND>(session.effect().GetWindow());
  SetWindowPos(panel, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  session.effect().Start();

  const Summary uncovered = TimeFullRepaints(panel, Repaint::kUncovered, refreshes);
  const Summary panelOnly = TimeFullRepaints(panel, Repaint::kPanelOnly, refreshes);
  const Summary steady = TimeRefreshes(session, panel, true, Levels::kSteady, refreshes);
  const Summary changing = TimeRefreshes(session, panel, true, Levels::kChanging, refreshes);
  const Summary hidden = TimeRefreshes(session, panel, false, Levels::kChanging, refreshes);
  const Summary rearm = TimeTimerRearm(refreshes);
  session.effect().Stop();
  session.Unload();

  std::printf("panel refresh (two bars, six readouts) and repaints, %d of each, microseconds:\n",
              refreshes);
  const struct {
    const char* name;
    const Summary& summary;
  } rows[] = {
      {"full repaint of the panel", panelOnly}, {"repaint when uncovered", uncovered},
      {"refresh, steady levels", steady},       {"refresh, changing levels", changing},
      {"refresh, changing, hidden", hidden},
  };
  for (const auto& row : rows) {
    std::printf("  %-27s median %7.1f   p99 %7.1f   mean %7.1f\n", row.name, row.summary.median,
                row.summary.p99, row.summary.mean);
  }
  std::printf("  of which the tick's SetTimer: median %.1f\n", rearm.median);
  std::printf("  at four refreshes a second, changing: %.3f %% of one core (median)\n",
              changing.median * 4.0 / 1e6 * 100.0);
  std::printf(
      "\n| figure (medians) | ratio | goal | against the uncovered repaint |\n"
      "|---|---:|---:|---:|\n");
  std::printf("| refresh with steady levels / one full repaint | %.3f | <= 0.15 | %.3f |\n",
              steady.median / panelOnly.median, steady.median / uncovered.median);
  std::printf("| refresh with changing levels / one full repaint | %.3f | <= 1.5 | %.3f |\n",
              changing.median / panelOnly.median, changing.median / uncovered.median);
  return 0;
}
