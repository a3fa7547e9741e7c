#include "ui/toolkit/PaintBatch.h"

namespace quelmar {

void PaintBatch::Add(const RECT& rect, HDC source, int sourceX, int sourceY) {
  if (rect.right <= rect.left || rect.bottom <= rect.top || source == nullptr) return;
  if (count_ == kParts) {
    overflow_ = true;
    return;
  }
  parts_[count_++] = Part{rect, source, sourceX, sourceY};
}

void PaintBatch::Paint(HWND window) {
  const int count = count_;
  const bool overflow = overflow_;
  count_ = 0;
  overflow_ = false;
  if (window == nullptr || (count == 0 && !overflow) || !IsWindowVisible(window)) return;
  if (overflow) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return;
  }
  // Without DCX_CLIPCHILDREN the window's DC reaches over its children, whose parts come
  // from their own buffers; other windows above it stay clipped away.
  const HDC dc = GetDCEx(window, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
  if (dc == nullptr) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return;
  }
  for (int i = 0; i < count; ++i) {
    const Part& part = parts_[i];
    BitBlt(dc, part.rect.left, part.rect.top, part.rect.right - part.rect.left,
           part.rect.bottom - part.rect.top, part.source, part.sourceX, part.sourceY, SRCCOPY);
  }
  ReleaseDC(window, dc);
}

}  // namespace quelmar
