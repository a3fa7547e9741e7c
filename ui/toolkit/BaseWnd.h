#pragma once
// The plug-in's own top-level window: a hidden captioned popup of class
// "UJ_MYBASEWND_Quelmar" with a back buffer, whose window procedure turns each message
// of interest into a call of a virtual operation. A derived class draws into memDc()
// and overrides the operations it needs.
//
// Threads: everything runs on the thread that constructs the object and owns its
// window (the host's user-interface thread).
#include <windows.h>

namespace quelmar {

class BaseWnd {
 public:
  static constexpr const char* kClassName = "UJ_MYBASEWND_Quelmar";
  static constexpr int kIconResource = 101;

  // rect is the whole window (caption and borders included), in screen pixels.
  BaseWnd(COLORREF backColour, HWND parent, int left, int top, int right, int bottom);
  virtual ~BaseWnd();
  BaseWnd(const BaseWnd&) = delete;
  BaseWnd& operator=(const BaseWnd&) = delete;

  HWND hwnd() const noexcept { return hwnd_; }
  HWND parentHwnd() const noexcept { return parentHwnd_; }
  HDC memDc() const noexcept { return memDc_; }
  HBRUSH backBrush() const noexcept { return backBrush_; }
  COLORREF backColour() const noexcept { return backColour_; }
  // Instances that registered or found the window class.
  static int windowCount() noexcept;

  virtual void OnCreate(HWND window);
  virtual void OnPaint(HDC dc, const PAINTSTRUCT& paint);
  virtual void OnSize(UINT width, UINT height, WPARAM sizeType);
  virtual void OnLButtonDown(int x, int y, WPARAM keys);
  virtual void OnLButtonUp(int x, int y, WPARAM keys);
  virtual void OnLButtonDblClk(int x, int y, WPARAM keys);
  virtual void OnRButtonDown(int x, int y, WPARAM keys);
  virtual void OnRButtonUp(int x, int y, WPARAM keys);
  virtual void OnMouseMove(int x, int y, WPARAM keys);
  virtual void OnMouseWheel(int x, int y, WPARAM wParam);
  virtual void OnNcLButtonDblClk(WPARAM hitTest, LPARAM screenPos);
  virtual void OnNcLButtonDown(WPARAM hitTest, LPARAM screenPos);
  virtual void OnMouseLeave();
  virtual void OnKillFocus();
  virtual void OnSetFocus();
  virtual void OnSizing(WPARAM edge, LPARAM rect);
  virtual void OnMouseHover(int x, int y);
  virtual LRESULT OnKeyDown(WPARAM key, LPARAM lParam);
  virtual LRESULT OnKeyUp(WPARAM key, LPARAM lParam);
  virtual void OnCommand(WPARAM wParam, LPARAM lParam);
  virtual void OnTimer(WPARAM id, LPARAM lParam);
  virtual LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnClose();
  virtual void OnShowWindow(WPARAM shown);
  virtual void OnNotify(WPARAM wParam, LPARAM lParam);
  virtual void OnDestroy();
  virtual void OnEnterSizeMove();
  virtual void OnExitSizeMove();
  // Refills the back buffer with the background; repaints at once when repaint is set.
  virtual void RedrawBackground(int repaint);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  HWND parentHwnd_ = nullptr;
  HDC memDc_ = nullptr;
  COLORREF backColour_;
  HBRUSH backBrush_ = nullptr;
  HBITMAP bitmap_ = nullptr;      // selected into memDc_
  HGDIOBJ oldBitmap_ = nullptr;   // memDc_'s own bitmap, put back before deletion
  bool counted_ = false;          // this instance holds one count of the class
};

}  // namespace quelmar
