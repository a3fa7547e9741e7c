#pragma once
// A child window that shows one anchored line of text drawn with GDI+ on its own
// background, and posts MSG_TEXT_* notifications to its parent (wParam 0, lParam the
// control's window). GDI+ must have been started before the first one is constructed.
//
// Threads: the parent window's thread only.
#include <windows.h>

#include <cstdint>

#include "ui/toolkit/GdiPlus.h"

namespace quelmar {

constexpr UINT MSG_TEXT_CLICKED = 0x8040;
constexpr UINT MSG_TEXT_SHIFT_DOWN = 0x8045;
constexpr UINT MSG_TEXT_SHIFT_UP = 0x8046;
constexpr UINT MSG_TEXT_DBLCLICKED = 0x8048;
constexpr UINT MSG_TEXT_ENTER = 0x8049;
constexpr UINT MSG_TEXT_EXIT = 0x804A;

class TextLineWndGDIP {
 public:
  static constexpr const char* kClassName = "UJ_TEXTLINEFX_Quelmare";
  static constexpr int kTextBytes = 1025;

  // rect in the parent's client pixels; colours are 32-bit ARGB; text may be null;
  // alignment is a Gdiplus::StringAlignment (0 near, 1 centre, 2 far).
  TextLineWndGDIP(HWND parent, int textX, int left, int top, int right, int bottom,
                  uint32_t backColour, const char* text, int alignment, uint32_t textColour);
  virtual ~TextLineWndGDIP();
  TextLineWndGDIP(const TextLineWndGDIP&) = delete;
  TextLineWndGDIP& operator=(const TextLineWndGDIP&) = delete;

  void Draw(int repaint);
  // printf format, formatted with "." as the decimal point whatever the locale; a result
  // of 1023 characters or more is refused and the old text is redrawn.
  void SetText(int repaint, const char* format, ...);
  void SetTextColour(uint32_t colour);

  HWND hwnd() const noexcept { return hwnd_; }
  HDC memDc() const noexcept { return memDc_; }
  const char* text() const noexcept { return text_; }
  static int lineCount() noexcept;

  // Read by Draw; the owner may set it directly (the panel uses 4, AntiAlias).
  int textRenderingHint = 3;  // AntiAliasGridFit

  virtual void OnPaint(HDC dc, const PAINTSTRUCT& paint);
  virtual void OnSize(UINT width, UINT height, WPARAM sizeType);
  virtual LRESULT OnKeyDown(WPARAM key, LPARAM lParam);
  virtual LRESULT OnKeyUp(WPARAM key, LPARAM lParam);
  virtual void OnLButtonDown(int x, int y, WPARAM keys);
  virtual void OnLButtonDblClk(int x, int y, WPARAM keys);
  virtual void OnMouseWheel(int x, int y, WPARAM wParam);
  virtual void OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void OnMouseLeave();
  virtual void OnKillFocus();
  virtual void OnSetFocus();
  virtual void OnMouseMove(int x, int y, WPARAM keys);
  virtual LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Create(HWND window);
  void Post(UINT message) const;
  bool Contains(int x, int y) const;
  // Where Draw lays the text out: the anchor point for near text, else a box around it.
  Gdiplus::RectF Layout(Gdiplus::GpGraphics* graphics) const;

  // GDI+ objects are held through the flat API: the C++ wrappers reach the generic
  // font family only through a process-wide cache that outlives a GDI+ session.
  HWND hwnd_ = nullptr;
  HWND parentHwnd_ = nullptr;
  HDC memDc_ = nullptr;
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
  HBITMAP bitmap_ = nullptr;      // the back buffer, selected into memDc_
  HGDIOBJ oldBitmap_ = nullptr;   // memDc_'s own bitmap, put back before deletion
  bool counted_ = false;          // this instance holds one count of the class
};

}  // namespace quelmar
