#include "ui/toolkit/TextLineWndGDIP.h"

#include <windowsx.h>

#include <cstdarg>
#include <cstring>

#include "measure/MaskedFloatScope.h"
#include "ui/toolkit/NumberText.h"
#include "ui/toolkit/OwnModule.h"
#include "ui/toolkit/PanelFont.h"

namespace quelmar {

namespace {

namespace gp = Gdiplus::DllExports;

constexpr DWORD kClassStyle = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
constexpr DWORD kWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// SetText writes into the first 1024 bytes; a result needs its terminator in there too.
constexpr int kFormatBytes = 1024;
constexpr int kMaxInitialText = 1023;
// Pixels an aligned text's box has beyond its measured width, so that a measure
// rounded a hair short cannot wrap the last word.
constexpr Gdiplus::REAL kLayoutRoom = 8.0f;

// Instances that registered or found the window class.
int registeredLines = 0;

HINSTANCE Instance() { return OwnModule(); }

Gdiplus::GpSolidFill* MakeBrush(uint32_t argb) {
  Gdiplus::GpSolidFill* brush = nullptr;
  if (gp::GdipCreateSolidFill(argb, &brush) != Gdiplus::Ok) brush = nullptr;
  return brush;
}

void FreeBrush(Gdiplus::GpSolidFill*& brush) {
  if (brush != nullptr) gp::GdipDeleteBrush(brush);
  brush = nullptr;
}

}  // namespace

TextLineWndGDIP::TextLineWndGDIP(HWND parent, int textX, int left, int top, int right,
                                 int bottom, uint32_t backColour, const char* text,
                                 int alignment, uint32_t textColour) {
  if (gp::GdipCreateStringFormat(0, LANG_NEUTRAL, &stringFormat_) != Gdiplus::Ok) {
    stringFormat_ = nullptr;
  }
  bounds_ = {left, top, right, bottom};
  parentHwnd_ = parent;
  if (text != nullptr) {
    // Taken as it is: an initial text is never a format.
    size_t n = 0;
    while (n < kMaxInitialText && text[n] != '\0') ++n;
    std::memcpy(text_, text, n);
    if (n > 0) {
      MultiByteToWideChar(CP_ACP, 0, text_, static_cast<int>(n), wideText_, kTextBytes - 1);
    }
  }
  textX_ = textX;
  textY_ = 0;
  if (stringFormat_ != nullptr) {
    gp::GdipSetStringFormatAlign(stringFormat_, static_cast<Gdiplus::StringAlignment>(alignment));
  }
  backBrush_ = MakeBrush(backColour);
  textBrush_ = MakeBrush(textColour);
  fontSize_ = 8;
  textRenderingHint = Gdiplus::TextRenderingHintAntiAliasGridFit;
  font_ = CreatePanelFont(fontSize_);

  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = kClassStyle;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  if (RegisterClassExA(&wc) == 0) {
    // Another instance has registered it already.
    WNDCLASSA found = {};
    if (!GetClassInfoA(Instance(), kClassName, &found)) return;
  }
  ++registeredLines;
  counted_ = true;

  const HWND window = CreateWindowExA(0, kClassName, nullptr, kWindowStyle, left, top,
                                      right - left, bottom - top, parent, nullptr, Instance(),
                                      this);
  hwnd_ = window;
  if (hwnd_ != nullptr) {
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
  }
}

TextLineWndGDIP::~TextLineWndGDIP() {
  FreeBrush(textBrush_);
  FreeBrush(backBrush_);
  if (font_ != nullptr) gp::GdipDeleteFont(font_);
  font_ = nullptr;
  if (memDc_ != nullptr) {
    SelectObject(memDc_, oldBitmap_);
    DeleteDC(memDc_);
    memDc_ = nullptr;
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  if (counted_) {
    counted_ = false;
    if (--registeredLines == 0) UnregisterClassA(kClassName, Instance());
  }
  if (stringFormat_ != nullptr) gp::GdipDeleteStringFormat(stringFormat_);
  stringFormat_ = nullptr;
}

int TextLineWndGDIP::lineCount() noexcept { return registeredLines; }

void TextLineWndGDIP::Create(HWND window) {
  if (window == nullptr) return;
  hwnd_ = window;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  const HDC windowDc = GetDC(window);
  RECT client = {};
  GetClientRect(window, &client);
  memDc_ = CreateCompatibleDC(windowDc);
  bitmap_ = CreateCompatibleBitmap(windowDc, client.right - client.left,
                                   client.bottom - client.top);
  oldBitmap_ = SelectObject(memDc_, bitmap_);
  ReleaseDC(window, windowDc);
  Draw(1);
}

void TextLineWndGDIP::Draw(int repaint) {
  Gdiplus::GpGraphics* graphics = nullptr;
  if (memDc_ == nullptr || gp::GdipCreateFromHDC(memDc_, &graphics) != Gdiplus::Ok) {
    graphics = nullptr;
  }
  if (graphics != nullptr) {
    if (backBrush_ != nullptr) {
      gp::GdipFillRectangleI(graphics, backBrush_, 0, 0, bounds_.right - bounds_.left,
                             bounds_.bottom - bounds_.top);
    }
    gp::GdipSetTextRenderingHint(graphics,
                                 static_cast<Gdiplus::TextRenderingHint>(textRenderingHint));
    if (font_ != nullptr && textBrush_ != nullptr && wideText_[0] != L'\0') {
      const Gdiplus::RectF layout = Layout(graphics);
      gp::GdipDrawString(graphics, wideText_, -1, font_, &layout, stringFormat_, textBrush_);
    }
  }
  if (repaint != 0 && hwnd_ != nullptr) {
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
  }
  if (graphics != nullptr) gp::GdipDeleteGraphics(graphics);
}

Gdiplus::RectF TextLineWndGDIP::Layout(Gdiplus::GpGraphics* graphics) const {
  // A layout rectangle without size makes (textX, textY) an anchor point.
  const Gdiplus::RectF anchor(static_cast<Gdiplus::REAL>(textX_),
                              static_cast<Gdiplus::REAL>(textY_), 0.0f, 0.0f);
  Gdiplus::StringAlignment alignment = Gdiplus::StringAlignmentNear;
  if (stringFormat_ == nullptr ||
      gp::GdipGetStringFormatAlign(stringFormat_, &alignment) != Gdiplus::Ok ||
      alignment == Gdiplus::StringAlignmentNear) {
    return anchor;
  }
  // At a bare point Wine puts all of the line's padding before the text whatever the
  // alignment: far text runs a pixel or two past its anchor, so a caption at its
  // control's width loses its last letter, and centred text sits right of its anchor.
  // Windows and Wine pad a real box on each side alike, so such text goes into a box
  // whose far edge or middle is the anchor, wide enough never to wrap: the measured
  // width plus room that the alignment leaves empty. A zero height keeps the box open
  // downwards, as the bare point is.
  Gdiplus::RectF measured;
  INT characters = 0;
  INT lines = 0;
  if (gp::GdipMeasureString(graphics, wideText_, -1, font_, &anchor, stringFormat_, &measured,
                            &characters, &lines) != Gdiplus::Ok ||
      !(measured.Width > 0.0f)) {
    return anchor;
  }
  const Gdiplus::REAL width = measured.Width + kLayoutRoom;
  const Gdiplus::REAL left =
      alignment == Gdiplus::StringAlignmentFar ? anchor.X - width : anchor.X - width / 2.0f;
  return Gdiplus::RectF(left, anchor.Y, width, 0.0f);
}

void TextLineWndGDIP::SetText(int repaint, const char* format, ...) {
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    va_list measure;
    va_copy(measure, args);
    const int n = FormatTextV(nullptr, 0, format, measure);
    va_end(measure);
    // A format error leaves the text as it was, like a result that does not fit.
    if (n >= 0 && n + 1 < kFormatBytes) {
      std::memset(text_, 0, kFormatBytes);
      FormatTextV(text_, kFormatBytes, format, args);
      MultiByteToWideChar(CP_ACP, 0, text_, n + 1, wideText_, kTextBytes);
    }
    va_end(args);
  }
  Draw(repaint);
}

void TextLineWndGDIP::SetTextColour(uint32_t colour) {
  FreeBrush(textBrush_);
  textBrush_ = MakeBrush(colour);
  Draw(1);
}

void TextLineWndGDIP::OnPaint(HDC dc, const PAINTSTRUCT& paint) {
  const RECT& r = paint.rcPaint;
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memDc_, r.left, r.top, SRCCOPY);
}

void TextLineWndGDIP::OnSize(UINT width, UINT height, WPARAM /*sizeType*/) {
  if (hwnd_ != nullptr) {
    GetClientRect(hwnd_, &bounds_);
    const HDC windowDc = GetDC(hwnd_);
    const HBITMAP bitmap =
        CreateCompatibleBitmap(windowDc, static_cast<int>(width), static_cast<int>(height));
    ReleaseDC(hwnd_, windowDc);
    if (bitmap != nullptr && SelectObject(memDc_, bitmap) != nullptr) {
      if (bitmap_ != nullptr) DeleteObject(bitmap_);
      bitmap_ = bitmap;
    } else if (bitmap != nullptr) {
      DeleteObject(bitmap);
    }
  }
  Draw(1);
}

LRESULT TextLineWndGDIP::OnKeyDown(WPARAM key, LPARAM /*lParam*/) {
  if (key == VK_SHIFT) Post(MSG_TEXT_SHIFT_DOWN);
  return 0;
}

LRESULT TextLineWndGDIP::OnKeyUp(WPARAM key, LPARAM /*lParam*/) {
  if (key == VK_SHIFT) Post(MSG_TEXT_SHIFT_UP);
  return 0;
}

void TextLineWndGDIP::OnLButtonDown(int x, int y, WPARAM /*keys*/) {
  if (Contains(x, y)) Post(MSG_TEXT_CLICKED);
}

void TextLineWndGDIP::OnLButtonDblClk(int x, int y, WPARAM /*keys*/) {
  if (Contains(x, y)) Post(MSG_TEXT_DBLCLICKED);
}

void TextLineWndGDIP::OnMouseWheel(int /*x*/, int /*y*/, WPARAM /*wParam*/) {}

void TextLineWndGDIP::OnCommand(WPARAM /*wParam*/, LPARAM /*lParam*/) {}

void TextLineWndGDIP::OnMouseLeave() {
  hovering_ = 0;
  Post(MSG_TEXT_EXIT);
}

void TextLineWndGDIP::OnKillFocus() {}

void TextLineWndGDIP::OnSetFocus() {}

void TextLineWndGDIP::OnMouseMove(int /*x*/, int /*y*/, WPARAM /*keys*/) {
  if (hovering_ != 0) return;
  Post(MSG_TEXT_ENTER);
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = hwnd_;
  TrackMouseEvent(&track);
  hovering_ = 1;
}

LRESULT TextLineWndGDIP::OnUserMessage(HWND /*window*/, UINT /*message*/, WPARAM /*wParam*/,
                                       LPARAM /*lParam*/) {
  return 0;
}

void TextLineWndGDIP::Post(UINT message) const {
  PostMessageA(parentHwnd_, message, 0, reinterpret_cast<LPARAM>(hwnd_));
}

bool TextLineWndGDIP::Contains(int x, int y) const {
  RECT client = {};
  GetClientRect(hwnd_, &client);
  const POINT point = {x, y};
  return PtInRect(&client, point) != FALSE;
}

LRESULT CALLBACK TextLineWndGDIP::WindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
  // Windows calls in with the host's floating-point mode; measuring and drawing the
  // text compute in ours.
  const MaskedFloatScope masked;
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    auto* self = static_cast<TextLineWndGDIP*>(create->lpCreateParams);
    if (self != nullptr) self->Create(window);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  auto* self = reinterpret_cast<TextLineWndGDIP*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  if (message >= 0x8000) return self->OnUserMessage(window, message, wParam, lParam);

  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_SIZE:
      self->OnSize(LOWORD(lParam), HIWORD(lParam), wParam);
      break;
    case WM_SETFOCUS:
      SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      self->OnSetFocus();
      break;
    case WM_KILLFOCUS:
      self->OnKillFocus();
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      self->OnPaint(dc, paint);
      EndPaint(window, &paint);
      break;
    }
    case WM_KEYDOWN:
      self->OnKeyDown(wParam, lParam);
      break;
    case WM_KEYUP:
      self->OnKeyUp(wParam, lParam);
      break;
    case WM_COMMAND:
      self->OnCommand(wParam, lParam);
      break;
    case WM_MOUSEMOVE:
      self->OnMouseMove(x, y, wParam);
      break;
    case WM_LBUTTONDOWN:
      if (GetFocus() != window && IsWindowEnabled(window)) {
        SetFocus(window);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
      }
      self->OnLButtonDown(x, y, wParam);
      break;
    case WM_LBUTTONDBLCLK:
      self->OnLButtonDblClk(x, y, wParam);
      break;
    case WM_MOUSEWHEEL: {
      POINT point = {x, y};
      ScreenToClient(window, &point);
      self->OnMouseWheel(point.x, point.y, wParam);
      break;
    }
    case WM_MOUSELEAVE:
      self->OnMouseLeave();
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace quelmar
