#pragma once
// The windows that receive WM_PAINT on this thread while a recorder lives: a test that a
// call paints nothing, or paints only what it should, watches the messages themselves.
// One recorder at a time.
#include <windows.h>

#include <vector>

namespace quelmar_test {

class PaintRecorder {
 public:
  PaintRecorder();
  ~PaintRecorder();
  PaintRecorder(const PaintRecorder&) = delete;
  PaintRecorder& operator=(const PaintRecorder&) = delete;

  bool hooked() const { return hook_ != nullptr; }
  // Every window painted since the recorder began, once per WM_PAINT, in order.
  const std::vector<HWND>& painted() const { return painted_; }

 private:
  static LRESULT CALLBACK Record(int code, WPARAM wParam, LPARAM lParam);

  HHOOK hook_ = nullptr;
  std::vector<HWND> painted_;
};

}  // namespace quelmar_test
