#pragma once
// A seeded random walk over everything a host and a user do with the real DLL: open and
// close up to two effects at once, start and stop them, process on a processing thread
// per effect, save and load states (whole, another effect's, and damaged ones), work
// the panels with real input, deliver timer ticks and stray messages, read the level
// items. After every step it looks for a crash or a protocol fault, and at intervals
// and at the end it checks that every setting is within its limits and that the panel
// shows what is stored; when all effects are closed, the DLL must hold no window,
// timer, class, GDI or GDI+ object and no heap block.
//
// The choice of steps follows from the seed alone; what the timers and the processing
// threads make of them does not, so a seed reproduces the walk, not every outcome.
//
// Threads: everything but the processing runs on the thread that calls Run.
#include <windows.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "refhost/EffectLibrary.h"
#include "refhost/HostSession.h"
#include "support/DllResourceCounter.h"
#include "support/PanelDriver.h"
#include "support/ProcessingThread.h"

namespace quelmar_test {

class SoakWalk {
 public:
  SoakWalk(refhost::EffectLibrary& library, uint32_t seed);
  ~SoakWalk();
  SoakWalk(const SoakWalk&) = delete;
  SoakWalk& operator=(const SoakWalk&) = delete;

  // Walks for the given time; true when nothing went wrong. Prints the seed first,
  // progress now and then, and the step count, or the seed, the step and the steps
  // that led to a failure.
  bool Run(double seconds);

  uint32_t seed() const { return seed_; }
  int64_t step() const { return step_; }
  // The step being taken, for a crash report.
  const std::string& doing() const { return doing_; }

 private:
  using State = std::vector<std::vector<uint8_t>>;
  struct Slot {
    std::unique_ptr<refhost::HostSession> session;
    std::unique_ptr<ProcessingThread> processing;
    std::unique_ptr<PanelDriver> driver;
    bool started = false;
  };

  // Steps.
  void OpenOrClose(int k);
  void StartOrStop(int k);
  void ChangeSignal(int k);
  void Save(int k);
  void Load(int k);
  void PickCombo(int k);
  void ClickText(int k);
  void TypeIntoEdit(int k);
  void WheelOverEdit(int k);
  void Ticks(int k);
  void StrayMessages(int k);
  void ReadItems(int k);
  void WaitForTimers(int k);
  void CheckStep(int k);

  Slot& Ready(int k);  // opens the slot's effect if it is closed
  void Open(int k);
  void Close(int k);
  void Start(int k);
  void Stop(int k);
  State Damaged(const State& base);
  PanelDriver::Leave RandomLeave();
  std::string RandomNumberText();

  // Checks of what the effect and its panel hold; each failure goes to Fail.
  void Check(int k);
  void CheckState(int k, const State& state);
  void CheckHealth(int k);
  void CheckAllClosed();
  void Fail(const std::string& what);
  void Note(const std::string& what);

  int Below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(rng_()) / 4294967296.0;
  }

  refhost::EffectLibrary& library_;
  const uint32_t seed_;
  std::mt19937 rng_;
  DllResourceCounter counter_;
  DllResourceCounter::Live kept_;  // held with every effect closed, after the warm-up
  HWND host_ = nullptr;
  std::array<Slot, 2> slots_;
  std::vector<State> saved_;
  int64_t step_ = 0;
  std::string doing_;
  std::deque<std::string> recent_;
  std::vector<std::string> failures_;
  std::vector<int64_t> taken_;
  int64_t listsDropped_ = 0;
  int64_t settingsChanged_ = 0;
  std::array<State, 2> lastState_;  // per slot, at the last look
};

}  // namespace quelmar_test
