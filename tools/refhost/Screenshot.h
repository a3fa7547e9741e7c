#pragma once
// A picture of a window as it is on the screen, caption and frame included, written as a
// PNG file by GDI+'s own encoder.
#include <windows.h>

#include <string>

namespace refhost {

// GDI+ for the life of the object; the host starts it before it shows any window.
class GdiplusSession {
 public:
  GdiplusSession();
  ~GdiplusSession();
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  bool ok() const noexcept { return token_ != 0; }

 private:
  ULONG_PTR token_ = 0;
};

// Copies the window's whole rectangle out of its window DC and saves it at path. False
// with error() saying why; GDI+ must be running.
class Screenshot {
 public:
  bool Save(HWND window, const std::string& path);
  const std::string& error() const noexcept { return error_; }
  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }

 private:
  bool Fail(std::string error);

  std::string error_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace refhost
