// One refresh of the real DLL's panel: both bars drawn and the six readouts rewritten,
// as the 250 ms refresh tick does it. The tick is delivered straight to the panel's
// window (WM_TIMER, identifier 1) while the effect runs, so each sample also holds the
// tick's own killing and re-arming of its timer, which is measured apart for reference.
// Between two refreshes one block of a sine is processed, alternately at -6 and -30
// dBFS, so that every refresh has new levels to draw and new texts to write.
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

// Refresh ticks of a running effect whose panel is shown or hidden.
Summary TimeRefreshes(refhost::HostSession& session, HWND panel, bool shown, int refreshes) {
  ShowWindow(panel, shown ? SW_SHOWNOACTIVATE : SW_HIDE);
  Pump();
  SineBlock block;
  std::vector<double> samples;
  samples.reserve(static_cast<size_t>(refreshes));
  for (int i = -50; i < refreshes; ++i) {  // the first fifty warm up
    block.Process(session, i % 2 == 0 ? -6.0 : -30.0);
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    SendMessageA(panel, WM_TIMER, 1, 0);
    QueryPerformanceCounter(&t1);
    if (i >= 0) samples.push_back(Microseconds(t0, t1));
    Pump();
  }
  return Summarise(samples);
}

// KillTimer and SetTimer on a window of our own, as the tick does around the refresh.
Summary TimeTimerRearm(int repeats) {
  const HWND window = CreateWindowExA(0, "STATIC", "timer", WS_POPUP, 0, 0, 10, 10, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
  SetTimer(window, 1, 250, nullptr);
  std::vector<double> samples;
  for (int i = 0; i < repeats; ++i) {
    LARGE_INTEGER t0, t1;
    QueryPerformanceCounter(&t0);
    KillTimer(window, 1);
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

  const Summary shown = TimeRefreshes(session, panel, true, refreshes);
  const Summary hidden = TimeRefreshes(session, panel, false, refreshes);
  const Summary rearm = TimeTimerRearm(refreshes);
  session.effect().Stop();
  session.Unload();

  std::printf("panel refresh (two bars, six readouts), %d refreshes each, microseconds:\n",
              refreshes);
  std::printf("  shown:  median %7.1f   p99 %7.1f   mean %7.1f\n", shown.median, shown.p99,
              shown.mean);
  std::printf("  hidden: median %7.1f   p99 %7.1f   mean %7.1f\n", hidden.median, hidden.p99,
              hidden.mean);
  std::printf("  of which the tick's KillTimer + SetTimer: median %.1f\n", rearm.median);
  std::printf("  at four refreshes a second, shown: %.3f %% of one core (median)\n",
              shown.median * 4.0 / 1e6 * 100.0);
  return 0;
}
