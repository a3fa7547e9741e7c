#pragma once
// A copy of the panel's back buffer as it was when a bar or the scale was made: the
// clean background they erase their area with before each drawing.
#include <windows.h>

namespace quelmar {

class BackgroundCopy {
 public:
  BackgroundCopy() = default;
  ~BackgroundCopy() { Release(); }
  BackgroundCopy(const BackgroundCopy&) = delete;
  BackgroundCopy& operator=(const BackgroundCopy&) = delete;

  // Copies the rectangle's size of pixels of source, from (0, 0).
  void Take(HDC source, const RECT& rect);
  // Puts the clean pixels of an area back into target.
  void Restore(HDC target, int x, int y, int width, int height) const;
  void Release();
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
};

}  // namespace quelmar
