/*
 * Builds an in-memory device context with a 32-bit bitmap selected into it, whose pixel memory the
 * caller can read directly.
 */
#include "support/Canvas.h"

namespace quelmar_test {

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  dc_ = CreateCompatibleDC(nullptr);
  bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
  old_ = SelectObject(dc_, bitmap_);
}

Canvas::~Canvas() {
  // GDI does not delete a bitmap while a device context holds it, so the first object goes back.
  SelectObject(dc_, old_);
  DeleteObject(bitmap_);
  DeleteDC(dc_);
}

const uint32_t* Canvas::pixels() const {
  GdiFlush();
  return static_cast<const uint32_t*>(bits_);
}

}  // namespace quelmar_test
