#include "ui/toolkit/BaseWnd.h"

#include <windowsx.h>

namespace quelmar {

namespace {

constexpr DWORD kWindowStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
static_assert(kWindowStyle == 0x86C80000u, "window style");

}  // namespace

BaseWnd::BaseWnd(COLORREF backColour, HWND parent, int left, int top, int right, int bottom)
    : parentHwnd_(parent), backColour_(backColour) {
  // Opened here, where the object is only a BaseWnd: WM_CREATE and the size messages of
  // creation reach our own operations, never a derived class's.
  Open({kClassName, kIconResource}, kWindowStyle, parent, left, top, right, bottom);
  // Still hidden, so nothing is painted yet.
  if (hwnd() != nullptr) UpdateWindow(hwnd());
}

BaseWnd::~BaseWnd() {
  // The Window part follows: back buffer, window, class. Its messages reach no
  // operation of ours.
  if (backBrush_ != nullptr) DeleteObject(backBrush_);
  backBrush_ = nullptr;
}

int BaseWnd::windowCount() noexcept { return InstanceCount(kClassName); }

void BaseWnd::OnCreate(HWND window) {
  backBrush_ = CreateSolidBrush(backColour_);
  RECT client = {};
  GetClientRect(window, &client);
  FillRect(memDc(), &client, backBrush_);
  SetBkMode(memDc(), TRANSPARENT);
  RedrawBackground(Repaint::kNow);
}

void BaseWnd::OnLButtonUp(int, int, WPARAM) {}
void BaseWnd::OnRButtonDown(int, int, WPARAM) {}  // NOLINT(bugprone-virtual-near-miss)
void BaseWnd::OnRButtonUp(int, int, WPARAM) {}
void BaseWnd::OnNcLButtonDblClk(WPARAM, LPARAM) {}
void BaseWnd::OnNcLButtonDown(WPARAM, LPARAM) {}
void BaseWnd::OnSizing(WPARAM, LPARAM) {}
void BaseWnd::OnMouseHover(int, int) {}
void BaseWnd::OnTimer(WPARAM, LPARAM) {}
BOOL BaseWnd::OnClose() { return 1; }
void BaseWnd::OnShowWindow(WPARAM) {}
void BaseWnd::OnNotify(WPARAM, LPARAM) {}
void BaseWnd::OnDestroy() {}
void BaseWnd::OnEnterSizeMove() {}
void BaseWnd::OnExitSizeMove() {}

void BaseWnd::RedrawBackground(Repaint repaint) {
  RECT client = {};
  GetClientRect(hwnd(), &client);
  FillRect(memDc(), &client, backBrush_);
  if (repaint == Repaint::kNow) {
    // No erase: the class has no background brush, the buffer is all there is.
    InvalidateRect(hwnd(), nullptr, FALSE);
    UpdateWindow(hwnd());
  }
}

LRESULT BaseWnd::Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_CLOSE:
      // A zero result keeps the window: no default, which would destroy it.
      if (OnClose() == 0) return 0;
      break;
    case WM_SHOWWINDOW:
      OnShowWindow(wParam);
      break;
    case WM_NOTIFY:
      OnNotify(wParam, lParam);
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_NCLBUTTONDOWN:
      OnNcLButtonDown(wParam, lParam);
      break;
    case WM_NCLBUTTONDBLCLK:
      OnNcLButtonDblClk(wParam, lParam);
      break;
    case WM_KEYDOWN:
      return OnKeyDown(wParam, lParam);
    case WM_KEYUP:
      return OnKeyUp(wParam, lParam);
    case WM_TIMER:
      OnTimer(wParam, lParam);
      break;
    case WM_RBUTTONDOWN:
      TakeFocusOnPress(window);
      OnRButtonDown(x, y, wParam);
      break;
    case WM_LBUTTONUP:
      OnLButtonUp(x, y, wParam);
      break;
    case WM_RBUTTONUP:
      OnRButtonUp(x, y, wParam);
      break;
    case WM_SIZING:
      OnSizing(wParam, lParam);
      break;
    case WM_ENTERSIZEMOVE:
      OnEnterSizeMove();
      break;
    case WM_EXITSIZEMOVE:
      OnExitSizeMove();
      break;
    case WM_MOUSEHOVER:
      OnMouseHover(x, y);
      break;
    default:
      return Window::Route(window, message, wParam, lParam);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace quelmar
