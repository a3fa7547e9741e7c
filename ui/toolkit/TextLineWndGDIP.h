#pragma once
// A child window that shows one anchored line of text drawn with GDI+ on its own
// background, and posts MSG_TEXT_* notifications to its parent (wParam 0, lParam the
// control's window). It routes what every Window routes, passing keys on to default
// processing after its own operations, and has no close handling of its own. GDI+ must
// have been started before the first one is constructed.
//
// Threads: the parent window's thread only.
#include <windows.h>

#include <cstdint>

#include "ui/toolkit/GdiPlus.h"
#include "ui/toolkit/PrivateMessages.h"
#include "ui/toolkit/TextWidthCache.h"
#include "ui/toolkit/Window.h"

namespace quelmar {

class TextLineWndGDIP : public Window {
 public:
  static constexpr const char* kClassName = "UJ_TEXTLINEFX_Quelmare";
  static constexpr int kTextBytes = 1025;

  // rect in the parent's client pixels; colours are 32-bit ARGB; text may be null;
  // the text is aligned at textX as alignment says.
  TextLineWndGDIP(HWND parent, int textX, int left, int top, int right, int bottom,
                  uint32_t backColour, const char* text, Gdiplus::StringAlignment alignment,
                  uint32_t textColour);
  ~TextLineWndGDIP() override;

  void Draw(Repaint repaint);
  // printf format, formatted with "." as the decimal point whatever the locale; a result
  // of 1023 characters or more is refused and the old text is redrawn.
  void SetText(Repaint repaint, const char* format, ...);
  void SetTextColour(uint32_t colour);

  const char* text() const noexcept { return text_; }
  static int lineCount() noexcept;

  // Read by Draw; the owner may set it directly (the panel draws with AntiAlias).
  Gdiplus::TextRenderingHint textRenderingHint = Gdiplus::TextRenderingHintAntiAliasGridFit;

  // Draws the line into the new back buffer.
  void OnCreate(HWND window) override;
  // The back buffer takes the new size and the line is drawn again.
  void OnSize(UINT width, UINT height, WPARAM sizeType) override;
  // Shift pressed and released post MSG_TEXT_SHIFT_DOWN and MSG_TEXT_SHIFT_UP.
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam) override;
  LRESULT OnKeyUp(WPARAM key, LPARAM lParam) override;
  // A press or double click inside the client area posts MSG_TEXT_CLICKED or
  // MSG_TEXT_DBLCLICKED.
  void OnLButtonDown(int x, int y, WPARAM keys) override;
  void OnLButtonDblClk(int x, int y, WPARAM keys) override;
  // The pointer coming in posts MSG_TEXT_ENTER once, leaving MSG_TEXT_EXIT.
  void OnMouseMove(int x, int y, WPARAM keys) override;
  void OnMouseLeave() override;

 private:
  void Post(UINT message) const;
  bool Contains(int x, int y) const;
  // Where Draw lays the text out: the anchor point for near text, else a box around it.
  // A text measured before takes its width from widths_.
  Gdiplus::RectF Layout(Gdiplus::GpGraphics* graphics);

  // GDI+ objects are held through the flat API: the C++ wrappers reach the generic
  // font family only through a process-wide cache that outlives a GDI+ session.
  HWND parentHwnd_ = nullptr;
  char text_[kTextBytes] = {};
  wchar_t wideText_[kTextBytes] = {};
  Gdiplus::GpFont* font_ = nullptr;
  Gdiplus::GpStringFormat* stringFormat_ = nullptr;
  int fontSize_ = 8;
  int textX_ = 0;
  int textY_ = 0;
  RECT bounds_ = {};
  int hovering_ = 0;
  Gdiplus::GpSolidFill* textBrush_ = nullptr;
  Gdiplus::GpSolidFill* backBrush_ = nullptr;
  TextWidthCache widths_;
};

}  // namespace quelmar
