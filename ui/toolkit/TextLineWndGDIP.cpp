#include "ui/toolkit/TextLineWndGDIP.h"

#include <cstdarg>
#include <cstring>

#include "ui/toolkit/NumberText.h"
#include "ui/toolkit/PanelFont.h"

namespace quelmar {

namespace {

namespace gp = Gdiplus::DllExports;

constexpr DWORD kWindowStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// SetText writes into the first 1024 bytes; a result needs its terminator in there too.
constexpr int kFormatBytes = 1024;
constexpr int kMaxInitialText = 1023;
// Pixels an aligned text's box has beyond its measured width, so that a measure
// rounded a hair short cannot wrap the last word.
constexpr Gdiplus::REAL kLayoutRoom = 8.0f;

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

TextLineWndGDIP::TextLineWndGDIP(HWND parent, int textX, int left, int top, int right, int bottom,
                                 uint32_t backColour, const char* text,
                                 Gdiplus::StringAlignment alignment, uint32_t textColour) {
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
    gp::GdipSetStringFormatAlign(stringFormat_, alignment);
  }
  backBrush_ = MakeBrush(backColour);
  textBrush_ = MakeBrush(textColour);
  fontSize_ = 8;
  textRenderingHint = Gdiplus::TextRenderingHintAntiAliasGridFit;
  font_ = CreatePanelFont(fontSize_);

  // Opened last, with everything Draw reads in place: WM_CREATE draws the line.
  Open({kClassName, 0}, kWindowStyle, parent, left, top, right, bottom);
  if (hwnd() != nullptr) {
    ShowWindow(hwnd(), SW_SHOW);
    UpdateWindow(hwnd());
  }
}

TextLineWndGDIP::~TextLineWndGDIP() {
  // The Window part follows: back buffer, window, class. Its messages reach no
  // operation of ours, so nothing draws with what is freed here.
  FreeBrush(textBrush_);
  FreeBrush(backBrush_);
  if (font_ != nullptr) gp::GdipDeleteFont(font_);
  font_ = nullptr;
  if (stringFormat_ != nullptr) gp::GdipDeleteStringFormat(stringFormat_);
  stringFormat_ = nullptr;
}

int TextLineWndGDIP::lineCount() noexcept { return InstanceCount(kClassName); }

void TextLineWndGDIP::OnCreate(HWND) { Draw(Repaint::kNow); }

void TextLineWndGDIP::Draw(Repaint repaint) {
  Gdiplus::GpGraphics* graphics = nullptr;
  if (memDc() == nullptr || gp::GdipCreateFromHDC(memDc(), &graphics) != Gdiplus::Ok) {
    graphics = nullptr;
  }
  if (graphics != nullptr) {
    if (backBrush_ != nullptr) {
      gp::GdipFillRectangleI(graphics, backBrush_, 0, 0, bounds_.right - bounds_.left,
                             bounds_.bottom - bounds_.top);
    }
    gp::GdipSetTextRenderingHint(graphics, textRenderingHint);
    if (font_ != nullptr && textBrush_ != nullptr && wideText_[0] != L'\0') {
      const Gdiplus::RectF layout = Layout(graphics);
      gp::GdipDrawString(graphics, wideText_, -1, font_, &layout, stringFormat_, textBrush_);
    }
  }
  if (repaint == Repaint::kNow && hwnd() != nullptr) {
    InvalidateRect(hwnd(), nullptr, FALSE);
    UpdateWindow(hwnd());
  }
  if (graphics != nullptr) gp::GdipDeleteGraphics(graphics);
}

Gdiplus::RectF TextLineWndGDIP::Layout(Gdiplus::GpGraphics* graphics) {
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
  // The font, the format and the anchor are the line's for good, so the width only
  // depends on the text and the hint: a text met before is not measured again.
  const auto hint = static_cast<int32_t>(textRenderingHint);
  float textWidth = 0.0f;
  if (!widths_.Find(text_, hint, textWidth)) {
    Gdiplus::RectF measured;
    INT characters = 0;
    INT lines = 0;
    if (gp::GdipMeasureString(graphics, wideText_, -1, font_, &anchor, stringFormat_, &measured,
                              &characters, &lines) != Gdiplus::Ok ||
        !(measured.Width > 0.0f)) {
      return anchor;
    }
    textWidth = measured.Width;
    widths_.Store(text_, hint, textWidth);
  }
  const Gdiplus::REAL width = textWidth + kLayoutRoom;
  const Gdiplus::REAL left =
      alignment == Gdiplus::StringAlignmentFar ? anchor.X - width : anchor.X - width / 2.0f;
  return Gdiplus::RectF(left, anchor.Y, width, 0.0f);
}

void TextLineWndGDIP::SetText(Repaint repaint, const char* format, ...) {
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
  Draw(Repaint::kNow);
}

void TextLineWndGDIP::OnSize(UINT width, UINT height, WPARAM /*sizeType*/) {
  if (hwnd() != nullptr) {
    GetClientRect(hwnd(), &bounds_);
    ResizeBackBuffer(static_cast<int>(width), static_cast<int>(height));
  }
  Draw(Repaint::kNow);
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

void TextLineWndGDIP::OnMouseLeave() {
  hovering_ = 0;
  Post(MSG_TEXT_EXIT);
}

void TextLineWndGDIP::OnMouseMove(int /*x*/, int /*y*/, WPARAM /*keys*/) {
  if (hovering_ != 0) return;
  Post(MSG_TEXT_ENTER);
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = hwnd();
  TrackMouseEvent(&track);
  hovering_ = 1;
}

void TextLineWndGDIP::Post(UINT message) const {
  PostMessageA(parentHwnd_, message, 0, reinterpret_cast<LPARAM>(hwnd()));
}

bool TextLineWndGDIP::Contains(int x, int y) const {
  RECT client = {};
  GetClientRect(hwnd(), &client);
  const POINT point = {x, y};
  return PtInRect(&client, point) != FALSE;
}

}  // namespace quelmar
