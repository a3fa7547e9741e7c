#pragma once
// The plug-in's own top-level window: a hidden captioned popup of class
// "UJ_MYBASEWND_Quelmar" with the class icon, whose back buffer starts in its background
// colour. Beyond what every Window routes it hands on closing, destruction, timers,
// notifications, the right button, the caption, sizing and hover to operations of its
// own, answers WM_GETDLGCODE with every key, and returns the key operations' results
// without default processing. A derived class draws into memDc() and overrides the
// operations it needs.
//
// Threads: everything runs on the thread that constructs the object and owns its
// window (the host's user-interface thread).
#include <windows.h>

#include "ui/toolkit/Window.h"

namespace quelmar {

class BaseWnd : public Window {
 public:
  static constexpr const char* kClassName = "UJ_MYBASEWND_Quelmar";
  static constexpr int kIconResource = 101;

  // rect is the whole window (caption and borders included), in screen pixels.
  BaseWnd(COLORREF backColour, HWND parent, int left, int top, int right, int bottom);
  ~BaseWnd() override;

  HWND parentHwnd() const noexcept { return parentHwnd_; }
  HBRUSH backBrush() const noexcept { return backBrush_; }
  COLORREF backColour() const noexcept { return backColour_; }
  // Instances that registered or found the window class.
  static int windowCount() noexcept;

  // Fills the back buffer with the background and shows it.
  void OnCreate(HWND window) override;
  virtual void OnLButtonUp(int x, int y, WPARAM keys);
  // The right button's own handler, not a misspelt OnLButtonDown.
  virtual void OnRButtonDown(int x, int y, WPARAM keys);  // NOLINT(bugprone-virtual-near-miss)
  virtual void OnRButtonUp(int x, int y, WPARAM keys);
  virtual void OnNcLButtonDblClk(WPARAM hitTest, LPARAM screenPos);
  virtual void OnNcLButtonDown(WPARAM hitTest, LPARAM screenPos);
  virtual void OnSizing(WPARAM edge, LPARAM rect);
  virtual void OnMouseHover(int x, int y);
  virtual void OnTimer(WPARAM id, LPARAM lParam);
  // A zero result keeps the window; any other lets default processing destroy it.
  virtual BOOL OnClose();
  virtual void OnShowWindow(WPARAM shown);
  virtual void OnNotify(WPARAM wParam, LPARAM lParam);
  virtual void OnDestroy();
  virtual void OnEnterSizeMove();
  virtual void OnExitSizeMove();
  // Refills the back buffer with the background.
  virtual void RedrawBackground(Repaint repaint);

 protected:
  LRESULT Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  HWND parentHwnd_ = nullptr;
  COLORREF backColour_;
  HBRUSH backBrush_ = nullptr;
};

}  // namespace quelmar
