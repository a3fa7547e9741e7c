#include "ui/toolkit/BaseWnd.h"

#include "measure/MaskedFloatScope.h"
#include "ui/toolkit/OwnModule.h"

namespace quelmar {

namespace {

constexpr UINT kClassStyle = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
static_assert(kClassStyle == 0x000B, "class style");
constexpr DWORD kWindowStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
static_assert(kWindowStyle == 0x86C80000u, "window style");
constexpr UINT kRaise = SWP_NOMOVE | SWP_NOSIZE;
// Everything from here up belongs to the derived class, without default processing.
constexpr UINT kFirstUserMessage = 0x8000;

// Plain counter: every instance lives on the user-interface thread.
int g_windowCount = 0;

HINSTANCE Module() { return OwnModule(); }

// The halves of lParam are signed: a point left of or above the window is negative.
int LowX(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int HighY(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

}  // namespace

BaseWnd::BaseWnd(COLORREF backColour, HWND parent, int left, int top, int right, int bottom)
    : parentHwnd_(parent), backColour_(backColour) {
  const HINSTANCE module = Module();
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = kClassStyle;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = module;
  wc.hIcon = LoadIconA(module, MAKEINTRESOURCEA(kIconResource));
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  if (RegisterClassExA(&wc) == 0) {
    // Another instance registered it first; if it is not there either, there is
    // nothing to create a window of.
    WNDCLASSA found = {};
    if (!GetClassInfoA(module, kClassName, &found)) return;
  }
  ++g_windowCount;
  counted_ = true;
  // WM_CREATE arrives inside this call and attaches the object (OnCreate). The object
  // is only a BaseWnd yet, so it and the size messages of creation reach our own
  // operations, never a derived class's.
  hwnd_ = CreateWindowExA(0, kClassName, nullptr, kWindowStyle, left, top, right - left,
                          bottom - top, parent, nullptr, module, this);
  // Still hidden, so nothing is painted yet.
  if (hwnd_ != nullptr) UpdateWindow(hwnd_);
}

BaseWnd::~BaseWnd() {
  // From here on the object is a BaseWnd again: the messages DestroyWindow sends reach
  // our own operations.
  if (backBrush_ != nullptr) DeleteObject(backBrush_);
  backBrush_ = nullptr;
  if (memDc_ != nullptr) {
    // A bitmap still selected into a DC cannot be deleted: give the DC its own back.
    if (oldBitmap_ != nullptr) SelectObject(memDc_, oldBitmap_);
    DeleteDC(memDc_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  memDc_ = nullptr;
  bitmap_ = nullptr;
  oldBitmap_ = nullptr;
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
  hwnd_ = nullptr;
  if (counted_) {
    counted_ = false;
    if (--g_windowCount == 0) UnregisterClassA(kClassName, Module());
  }
}

int BaseWnd::windowCount() noexcept { return g_windowCount; }

void BaseWnd::OnCreate(HWND window) {
  hwnd_ = window;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  backBrush_ = CreateSolidBrush(backColour_);
  const HDC screen = GetDC(window);
  RECT client = {};
  GetClientRect(window, &client);
  memDc_ = CreateCompatibleDC(screen);
  bitmap_ = CreateCompatibleBitmap(screen, client.right, client.bottom);
  oldBitmap_ = SelectObject(memDc_, bitmap_);
  FillRect(memDc_, &client, backBrush_);
  SetBkMode(memDc_, TRANSPARENT);
  ReleaseDC(window, screen);
  RedrawBackground(1);
}

void BaseWnd::OnPaint(HDC dc, const PAINTSTRUCT& paint) {
  const RECT& r = paint.rcPaint;
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memDc_, r.left, r.top,
         SRCCOPY);
}

void BaseWnd::OnSize(UINT, UINT, WPARAM) {}
void BaseWnd::OnLButtonDown(int, int, WPARAM) {}
void BaseWnd::OnLButtonUp(int, int, WPARAM) {}
void BaseWnd::OnLButtonDblClk(int, int, WPARAM) {}
void BaseWnd::OnRButtonDown(int, int, WPARAM) {}
void BaseWnd::OnRButtonUp(int, int, WPARAM) {}
void BaseWnd::OnMouseMove(int, int, WPARAM) {}
void BaseWnd::OnMouseWheel(int, int, WPARAM) {}
void BaseWnd::OnNcLButtonDblClk(WPARAM, LPARAM) {}
void BaseWnd::OnNcLButtonDown(WPARAM, LPARAM) {}
void BaseWnd::OnMouseLeave() {}
void BaseWnd::OnKillFocus() {}
void BaseWnd::OnSetFocus() {}
void BaseWnd::OnSizing(WPARAM, LPARAM) {}
void BaseWnd::OnMouseHover(int, int) {}
LRESULT BaseWnd::OnKeyDown(WPARAM, LPARAM) { return 0; }
LRESULT BaseWnd::OnKeyUp(WPARAM, LPARAM) { return 0; }
void BaseWnd::OnCommand(WPARAM, LPARAM) {}
void BaseWnd::OnTimer(WPARAM, LPARAM) {}
LRESULT BaseWnd::OnUserMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
BOOL BaseWnd::OnClose() { return 1; }
void BaseWnd::OnShowWindow(WPARAM) {}
void BaseWnd::OnNotify(WPARAM, LPARAM) {}
void BaseWnd::OnDestroy() {}
void BaseWnd::OnEnterSizeMove() {}
void BaseWnd::OnExitSizeMove() {}

void BaseWnd::RedrawBackground(int repaint) {
  RECT client = {};
  GetClientRect(hwnd_, &client);
  FillRect(memDc_, &client, backBrush_);
  if (repaint != 0) {
    // No erase: the class has no background brush, the buffer is all there is.
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);
  }
}

LRESULT CALLBACK BaseWnd::WindowProc(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  // Windows calls in with the host's floating-point mode; the handlers compute in ours.
  const MaskedFloatScope masked;
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    auto* self = static_cast<BaseWnd*>(create->lpCreateParams);
    if (self != nullptr) self->OnCreate(window);
    return DefWindowProcA(window, message, wParam, lParam);
  }
  // Until OnCreate has attached the object (WM_NCCREATE, WM_GETMINMAXINFO, ...) there
  // is nobody to call.
  auto* self = reinterpret_cast<BaseWnd*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);

  if (message >= kFirstUserMessage) {
    return self->OnUserMessage(window, message, wParam, lParam);
  }

  switch (message) {
    case WM_DESTROY:
      self->OnDestroy();
      break;
    case WM_SIZE:
      self->OnSize(LOWORD(lParam), HIWORD(lParam), wParam);
      break;
    case WM_SETFOCUS:
      SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, kRaise);
      self->OnSetFocus();
      break;
    case WM_KILLFOCUS:
      self->OnKillFocus();
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      if (self->hwnd_ != nullptr) self->OnPaint(dc, paint);
      EndPaint(window, &paint);
      break;
    }
    case WM_CLOSE:
      // A zero result keeps the window: no default, which would destroy it.
      if (self->OnClose() == 0) return 0;
      break;
    case WM_SHOWWINDOW:
      self->OnShowWindow(wParam);
      break;
    case WM_NOTIFY:
      self->OnNotify(wParam, lParam);
      break;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_NCLBUTTONDOWN:
      self->OnNcLButtonDown(wParam, lParam);
      break;
    case WM_NCLBUTTONDBLCLK:
      self->OnNcLButtonDblClk(wParam, lParam);
      break;
    case WM_KEYDOWN:
      return self->OnKeyDown(wParam, lParam);
    case WM_KEYUP:
      return self->OnKeyUp(wParam, lParam);
    case WM_COMMAND:
      self->OnCommand(wParam, lParam);
      break;
    case WM_TIMER:
      self->OnTimer(wParam, lParam);
      break;
    case WM_MOUSEMOVE:
      self->OnMouseMove(LowX(lParam), HighY(lParam), wParam);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      // A click takes the keyboard focus, unless the window has it or is disabled.
      if (GetFocus() != window && IsWindowEnabled(window)) {
        SetFocus(window);
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, kRaise);
      }
      if (message == WM_LBUTTONDOWN) {
        self->OnLButtonDown(LowX(lParam), HighY(lParam), wParam);
      } else {
        self->OnRButtonDown(LowX(lParam), HighY(lParam), wParam);
      }
      break;
    case WM_LBUTTONUP:
      self->OnLButtonUp(LowX(lParam), HighY(lParam), wParam);
      break;
    case WM_LBUTTONDBLCLK:
      self->OnLButtonDblClk(LowX(lParam), HighY(lParam), wParam);
      break;
    case WM_RBUTTONUP:
      self->OnRButtonUp(LowX(lParam), HighY(lParam), wParam);
      break;
    case WM_MOUSEWHEEL: {
      // The wheel reports a screen position.
      POINT p = {LowX(lParam), HighY(lParam)};
      ScreenToClient(self->hwnd_, &p);
      self->OnMouseWheel(p.x, p.y, wParam);
      break;
    }
    case WM_SIZING:
      self->OnSizing(wParam, lParam);
      break;
    case WM_ENTERSIZEMOVE:
      self->OnEnterSizeMove();
      break;
    case WM_EXITSIZEMOVE:
      self->OnExitSizeMove();
      break;
    case WM_MOUSEHOVER:
      self->OnMouseHover(LowX(lParam), HighY(lParam));
      break;
    case WM_MOUSELEAVE:
      self->OnMouseLeave();
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace quelmar
