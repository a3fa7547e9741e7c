/*
 * Copies a window's pixels into a 32-bit bitmap through GDI, then has GDI+ encode that bitmap as a
 * PNG file. A started GdiplusSession must be alive around Save, because both the encoder lookup
 * and the image depend on it. Save releases its device contexts and its bitmap on success and
 * failure alike, and a failure leaves its reason in error_.
 */
#include "refhost/Screenshot.h"

// GDI+'s C++ headers expect min and max in their own namespace.
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

namespace refhost {

namespace {

bool PngEncoder(CLSID* clsid) {
  UINT count = 0;
  UINT bytes = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
  // Sized in bytes, not in count entries: the strings that the records point to, such as MimeType,
  // lie in this same buffer, so it has to outlive the comparisons below.
  std::vector<uint8_t> buffer(bytes);
  auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
  for (UINT i = 0; i < count; ++i) {
    if (encoders[i].MimeType != nullptr && wcscmp(encoders[i].MimeType, L"image/png") == 0) {
      *clsid = encoders[i].Clsid;
      return true;
    }
  }
  return false;
}

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
  // The length of -1 made both calls count the terminating null: "a.png" gives n = 6, and the
  // string is cut back to 5.
  wide.resize(static_cast<size_t>(n - 1));
  return wide;
}

}  // namespace

GdiplusSession::GdiplusSession() {
  Gdiplus::GdiplusStartupInput input;
  // Zero marks a failed start, both for ok() and for the destructor, which then shuts nothing
  // down.
  if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() {
  if (token_ != 0) Gdiplus::GdiplusShutdown(token_);
}

bool Screenshot::Fail(std::string error) {
  error_ = std::move(error);
  return false;
}

bool Screenshot::Save(HWND window, const std::string& path) {
  error_.clear();
  RECT rect{};
  if (!IsWindow(window) || !GetWindowRect(window, &rect)) return Fail("the window is gone");
  width_ = rect.right - rect.left;
  height_ = rect.bottom - rect.top;
  if (width_ <= 0 || height_ <= 0) return Fail("the window has no size");

  // PrintWindow draws nothing under Wine; the window DC holds what is on the screen,
  // the non-client area too.
  HDC windowDc = GetWindowDC(window);
  if (windowDc == nullptr) return Fail("no device context for the window");
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width_;
  info.bmiHeader.biHeight = -height_;  // top-down, as the window is
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC memoryDc = bitmap != nullptr ? CreateCompatibleDC(windowDc) : nullptr;
  bool copied = false;
  if (memoryDc != nullptr) {
    HGDIOBJ old = SelectObject(memoryDc, bitmap);
    copied = BitBlt(memoryDc, 0, 0, width_, height_, windowDc, 0, 0, SRCCOPY) != FALSE;
    // The bitmap has to be out of the device context before GDI+ reads it or DeleteObject frees
    // it.
    SelectObject(memoryDc, old);
    DeleteDC(memoryDc);
  }
  ReleaseDC(window, windowDc);
  if (!copied) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    return Fail("cannot copy the window's pixels");
  }

  CLSID png{};
  // Starts as an error, so that an image that is null or was not built properly is reported below
  // as a failed write.
  Gdiplus::Status status = Gdiplus::GenericError;
  if (PngEncoder(&png)) {
    // FromHBITMAP copies the pixels, so the bitmap may go as soon as it is built.
    std::unique_ptr<Gdiplus::Bitmap> image(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
    if (image != nullptr && image->GetLastStatus() == Gdiplus::Ok) {
      status = image->Save(Wide(path).c_str(), &png, nullptr);
    }
  } else {
    DeleteObject(bitmap);
    return Fail("GDI+ has no PNG encoder");
  }
  DeleteObject(bitmap);
  if (status != Gdiplus::Ok) {
    return Fail("cannot write \"" + path + "\" (GDI+ status " + std::to_string(status) + ")");
  }
  return true;
}

}  // namespace refhost
