/*
 * Hooks the window procedure calls of the constructing thread and appends the window of each
 * WM_PAINT it is shown. The static hook procedure reaches its recorder through g_recording, which
 * is set before the hook goes in and cleared after it comes out.
 */
#include "support/PaintRecorder.h"

namespace quelmar_test {

namespace {

// A hook procedure takes no context of its own.
PaintRecorder* g_recording = nullptr;

}  // namespace

PaintRecorder::PaintRecorder() {
  g_recording = this;
  hook_ = SetWindowsHookExA(WH_CALLWNDPROC, Record, nullptr, GetCurrentThreadId());
}

PaintRecorder::~PaintRecorder() {
  if (hook_ != nullptr) UnhookWindowsHookEx(hook_);
  g_recording = nullptr;
}

LRESULT CALLBACK PaintRecorder::Record(int code, WPARAM wParam, LPARAM lParam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && call->message == WM_PAINT && g_recording != nullptr) {
    g_recording->painted_.push_back(call->hwnd);
  }
  // Passed on whatever the code was, so that other hooks in the chain still run.
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace quelmar_test
