#pragma once
// The main thread's message loop: it owns the effect's window, whose timers and paints
// arrive as messages, and runs them while it waits for anything else.
//
// It also watches the window's refresh: an effect's window follows the levels on a
// timer of its own, so the picture of a moment is only true once that timer has ticked
// after it. The first timer that ticks on the window (or one of its controls) is taken
// for the refresh timer; a window's other timers (its bars' falls) start from a refresh,
// so none can tick before it.
#include <windows.h>

#include <chrono>
#include <cstdint>

namespace refhost {

class MessagePump {
 public:
  using Clock = std::chrono::steady_clock;

  // window may be null: then nothing is watched.
  explicit MessagePump(HWND window) : window_(window) {}

  // Runs the messages waiting now.
  void Pump();
  // Runs messages as they come until deadline.
  void RunUntil(Clock::time_point deadline);
  // Runs messages until the refresh timer has ticked once more than it had when called,
  // or timeout has passed; false then.
  bool WaitForRefresh(std::chrono::milliseconds timeout);

  // Ticks of the window's refresh timer so far.
  int64_t refreshes() const noexcept { return refreshes_; }

 private:
  bool IsWindowsOwn(HWND hwnd) const;
  void Wait(Clock::time_point deadline);

  HWND window_;
  bool timerKnown_ = false;
  UINT_PTR refreshTimer_ = 0;
  int64_t refreshes_ = 0;
};

}  // namespace refhost
