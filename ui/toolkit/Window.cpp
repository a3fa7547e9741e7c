#include "ui/toolkit/Window.h"

#include <windowsx.h>

#include <cstring>

#include "measure/MaskedFloatScope.h"
#include "ui/toolkit/OwnModule.h"
#include "ui/toolkit/PrivateMessages.h"

namespace quelmar {

namespace {

constexpr UINT kClassStyle = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
static_assert(kClassStyle == 0x000B, "class style");
constexpr UINT kRaise = SWP_NOMOVE | SWP_NOSIZE;

// The classes in use and their instances, found by name. The plug-in has two window
// classes; a table a little larger needs no allocation.
struct ClassCount {
  const char* name;
  int instances;
};
constexpr int kClassSlots = 4;
ClassCount g_classes[kClassSlots] = {};

ClassCount* FindCount(const char* name) {
  for (ClassCount& entry : g_classes) {
    if (entry.name != nullptr && std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

ClassCount* FreeSlot() {
  for (ClassCount& entry : g_classes) {
    if (entry.name == nullptr) return &entry;
  }
  return nullptr;
}

HINSTANCE Module() { return OwnModule(); }

}  // namespace

int Window::InstanceCount(const char* className) noexcept {
  const ClassCount* entry = FindCount(className);
  return entry != nullptr ? entry->instances : 0;
}

void Window::Open(const Class& windowClass, DWORD style, HWND parent, int left, int top, int right,
                  int bottom) {
  ClassCount* count = FindCount(windowClass.name);
  if (count == nullptr) count = FreeSlot();
  if (count == nullptr) return;

  const HINSTANCE module = Module();
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.style = kClassStyle;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = module;
  if (windowClass.iconResource != 0) {
    wc.hIcon = LoadIconA(module, MAKEINTRESOURCEA(windowClass.iconResource));
  }
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = windowClass.name;
  if (RegisterClassExA(&wc) == 0) {
    // Another instance registered it first, or someone else did; if it is not there
    // either, there is nothing to create a window of.
    WNDCLASSA found = {};
    if (!GetClassInfoA(module, windowClass.name, &found)) return;
  }
  count->name = windowClass.name;
  ++count->instances;
  className_ = windowClass.name;
  // WM_CREATE arrives inside this call and binds the object (OnCreate). A window that
  // cannot be created still holds its count, which the destructor gives back.
  hwnd_ = CreateWindowExA(0, windowClass.name, nullptr, style, left, top, right - left,
                          bottom - top, parent, nullptr, module, this);
}

Window::~Window() {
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
  if (className_ != nullptr) {
    ClassCount* count = FindCount(className_);
    if (count != nullptr && --count->instances == 0) {
      UnregisterClassA(className_, Module());
      count->name = nullptr;
    }
    className_ = nullptr;
  }
}

void Window::Bind(HWND window) {
  hwnd_ = window;
  SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  const HDC screen = GetDC(window);
  RECT client = {};
  GetClientRect(window, &client);
  memDc_ = CreateCompatibleDC(screen);
  bitmap_ = CreateCompatibleBitmap(screen, client.right - client.left, client.bottom - client.top);
  oldBitmap_ = SelectObject(memDc_, bitmap_);
  ReleaseDC(window, screen);
}

void Window::ResizeBackBuffer(int width, int height) {
  const HDC screen = GetDC(hwnd_);
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(hwnd_, screen);
  if (bitmap != nullptr && SelectObject(memDc_, bitmap) != nullptr) {
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    bitmap_ = bitmap;
  } else if (bitmap != nullptr) {
    DeleteObject(bitmap);
  }
}

void Window::TakeFocusOnPress(HWND window) {
  if (GetFocus() != window && IsWindowEnabled(window)) {
    SetFocus(window);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, kRaise);
  }
}

void Window::OnCreate(HWND) {}

void Window::OnPaint(HDC dc, const PAINTSTRUCT& paint) {
  const RECT& r = paint.rcPaint;
  BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memDc_, r.left, r.top, SRCCOPY);
}

void Window::OnSize(UINT, UINT, WPARAM) {}
void Window::OnSetFocus() {}
void Window::OnKillFocus() {}
LRESULT Window::OnKeyDown(WPARAM, LPARAM) { return 0; }
LRESULT Window::OnKeyUp(WPARAM, LPARAM) { return 0; }
void Window::OnCommand(WPARAM, LPARAM) {}
void Window::OnMouseMove(int, int, WPARAM) {}
void Window::OnLButtonDown(int, int, WPARAM) {}
void Window::OnLButtonDblClk(int, int, WPARAM) {}
void Window::OnMouseWheel(int, int, WPARAM) {}
void Window::OnMouseLeave() {}
LRESULT Window::OnUserMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

LRESULT Window::Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The halves of lParam are signed: a point left of or above the window is negative.
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  switch (message) {
    case WM_SIZE:
      OnSize(LOWORD(lParam), HIWORD(lParam), wParam);
      break;
    case WM_SETFOCUS:
      SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, kRaise);
      OnSetFocus();
      break;
    case WM_KILLFOCUS:
      OnKillFocus();
      break;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      if (hwnd_ != nullptr) OnPaint(dc, paint);
      EndPaint(window, &paint);
      break;
    }
    case WM_KEYDOWN:
      OnKeyDown(wParam, lParam);
      break;
    case WM_KEYUP:
      OnKeyUp(wParam, lParam);
      break;
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      break;
    case WM_MOUSEMOVE:
      OnMouseMove(x, y, wParam);
      break;
    case WM_LBUTTONDOWN:
      TakeFocusOnPress(window);
      OnLButtonDown(x, y, wParam);
      break;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(x, y, wParam);
      break;
    case WM_MOUSEWHEEL: {
      // The wheel reports a screen position.
      POINT p = {x, y};
      ScreenToClient(window, &p);
      OnMouseWheel(p.x, p.y, wParam);
      break;
    }
    case WM_MOUSELEAVE:
      OnMouseLeave();
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK Window::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows calls in with the host's floating-point mode; the handlers compute in ours.
  const MaskedFloatScope masked;
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    auto* self = static_cast<Window*>(create->lpCreateParams);
    if (self != nullptr) {
      self->Bind(window);
      self->OnCreate(window);
    }
    return DefWindowProcA(window, message, wParam, lParam);
  }
  // Until WM_CREATE has bound the object (WM_NCCREATE, WM_GETMINMAXINFO, ...) there is
  // nobody to call.
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  // Everything from here up belongs to the derived class, without default processing.
  if (message >= kFirstPrivateMessage) {
    return self->OnUserMessage(window, message, wParam, lParam);
  }
  return self->Route(window, message, wParam, lParam);
}

}  // namespace quelmar
