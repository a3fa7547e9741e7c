#pragma once
// A 32-bit top-down DIB section to draw into, or copy a window's pixels into, and read
// back.
#include <windows.h>

#include <cstdint>

namespace quelmar_test {

class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return dc_; }
  RECT all() const { return RECT{0, 0, width_, height_}; }
  // The pixels, row by row from the top, as 0x00RRGGBB; GDI's drawing is flushed first.
  const uint32_t* pixels() const;

 private:
  int width_;
  int height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  void* bits_ = nullptr;
};

}  // namespace quelmar_test
