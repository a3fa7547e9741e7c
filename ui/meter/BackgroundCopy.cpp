#include "ui/meter/BackgroundCopy.h"

namespace quelmar {

void BackgroundCopy::Take(HDC source, const RECT& rect) {
  Release();
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  dc_ = CreateCompatibleDC(source);
  bitmap_ = CreateCompatibleBitmap(source, width, height);
  oldBitmap_ = SelectObject(dc_, bitmap_);
  BitBlt(dc_, 0, 0, width, height, source, 0, 0, SRCCOPY);
}

void BackgroundCopy::Restore(HDC target, int x, int y, int width, int height) const {
  BitBlt(target, x, y, width, height, dc_, x, y, SRCCOPY);
}

void BackgroundCopy::Release() {
  if (dc_ == nullptr) return;
  // The DC's own bitmap goes back in before either is deleted, so neither leaks.
  SelectObject(dc_, oldBitmap_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  oldBitmap_ = nullptr;
}

}  // namespace quelmar
