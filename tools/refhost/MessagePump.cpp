/*
 * Drains the calling thread's message queue and counts the ticks of one timer as they are
 * dispatched. Both public waits loop alike: drain, test the goal, then sleep until input or the
 * deadline. Draining comes first, so even a deadline already past gets one pass over the queue.
 */
#include "refhost/MessagePump.h"

namespace refhost {

bool MessagePump::IsWindowsOwn(HWND hwnd) const {
  return window_ != nullptr && hwnd != nullptr && (hwnd == window_ || IsChild(window_, hwnd));
}

void MessagePump::Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // Decided before the dispatch, since a handler may destroy the window and IsChild would then
    // fail.
    const bool tick = msg.message == WM_TIMER && IsWindowsOwn(msg.hwnd);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (!tick) continue;
    if (!timerKnown_) {
      timerKnown_ = true;
      refreshTimer_ = msg.wParam;
    }
    // Counted once handled: the refresh is done when the tick has been dispatched.
    if (msg.wParam == refreshTimer_) ++refreshes_;
  }
}

void MessagePump::Wait(Clock::time_point deadline) {
  const auto now = Clock::now();
  if (now >= deadline) return;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
  // Rounded up, so the last fraction of a millisecond is slept, not spun through: 0.4 ms left
  // counts as 0 and waits 1.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(ms < 50 ? ms + 1 : 50),
                            QS_ALLINPUT);
}

void MessagePump::RunUntil(Clock::time_point deadline) {
  for (;;) {
    Pump();
    if (Clock::now() >= deadline) return;
    Wait(deadline);
  }
}

bool MessagePump::WaitForRefresh(std::chrono::milliseconds timeout) {
  const int64_t before = refreshes_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Pump();
    if (refreshes_ > before) return true;
    if (Clock::now() >= deadline) return false;
    Wait(deadline);
  }
}

}  // namespace refhost
