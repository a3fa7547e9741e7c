#pragma once
// What one round of drawing changed in back buffers, a window's own and its children's,
// copied to the screen together through one device context of the window. Each paint
// through WM_PAINT costs a window its own round of messages and, under Wine, a flush of
// the window's surface: a round that changes two bars and four readouts would pay that
// six times over. The copy shows exactly what a paint of those parts would: the buffers
// are what every WM_PAINT copies from.
//
// Threads: the thread that owns the window.
#include <windows.h>

namespace quelmar {

class PaintBatch {
 public:
  static constexpr int kParts = 8;

  // rect is in the window's client pixels and is copied from source, from (sourceX,
  // sourceY) on. Past kParts the whole window is painted again instead.
  void Add(const RECT& rect, HDC source, int sourceX, int sourceY);
  bool empty() const noexcept { return count_ == 0 && !overflow_; }
  // Copies every part onto the window and its children where they are visible, then
  // holds nothing again. A hidden window gets nothing: showing it paints it whole.
  void Paint(HWND window);

 private:
  struct Part {
    RECT rect;
    HDC source;
    int sourceX;
    int sourceY;
  };
  Part parts_[kParts] = {};
  int count_ = 0;
  bool overflow_ = false;
};

}  // namespace quelmar
