#include "support/WindowTestSupport.h"

#include <cmath>
#include <cstdlib>

#include "support/Canvas.h"

namespace quelmar_test {

namespace {

constexpr const char* kParentClass = "QuelmarTestParent";

void SendMouse(DWORD flags, DWORD data = 0) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  input.mi.mouseData = data;
  SendInput(1, &input, sizeof input);
}

void SendKey(WORD key, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
}

}  // namespace

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return done();
    PumpMessages();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

void ShowAndActivate(HWND window) {
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetActiveWindow(window);
  UpdateWindow(window);
  PumpFor(50);
}

void MoveMouseTo(HWND window, int x, int y) {
  POINT p = {x, y};
  ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  // A zero move makes the position arrive as input, with its WM_MOUSEMOVE.
  SendMouse(MOUSEEVENTF_MOVE);
  PumpFor(20);
}

void ClickAt(HWND window, int x, int y, bool right) {
  MoveMouseTo(window, x, y);
  SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
  SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
  PumpFor(20);
}

void DoubleClickAt(HWND window, int x, int y) {
  MoveMouseTo(window, x, y);
  for (int i = 0; i < 2; ++i) {
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    SendMouse(MOUSEEVENTF_LEFTUP);
  }
  PumpFor(20);
}

void TurnWheelAt(HWND window, int x, int y, int distance) {
  MoveMouseTo(window, x, y);
  SendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(distance));
  PumpFor(20);
}

void PressKey(WORD virtualKey) {
  SendKey(virtualKey, false);
  SendKey(virtualKey, true);
  PumpFor(20);
}

void KeyDown(WORD virtualKey) {
  SendKey(virtualKey, false);
  PumpFor(20);
}

void KeyUp(WORD virtualKey) {
  SendKey(virtualKey, true);
  PumpFor(20);
}

void TypeText(const char* text) {
  for (const char* c = text; *c != '\0'; ++c) {
    const SHORT scan = VkKeyScanA(*c);
    const bool shift = (scan & 0x100) != 0;
    if (shift) SendKey(VK_SHIFT, false);
    SendKey(static_cast<WORD>(scan & 0xFF), false);
    SendKey(static_cast<WORD>(scan & 0xFF), true);
    if (shift) SendKey(VK_SHIFT, true);
  }
  PumpFor(20);
}

COLORREF PixelAt(HDC dc, int x, int y) {
  const COLORREF c = GetPixel(dc, x, y);
  return RGB(GetBValue(c), GetGValue(c), GetRValue(c));
}

std::vector<uint32_t> ClientAreaOnScreen(HWND window) {
  RECT client{};
  RECT frame{};
  GetClientRect(window, &client);
  GetWindowRect(window, &frame);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  Canvas canvas(client.right, client.bottom);
  // PrintWindow draws nothing under Wine; the window DC holds what is on the screen.
  const HDC windowDc = GetWindowDC(window);
  BitBlt(canvas.dc(), 0, 0, client.right, client.bottom, windowDc, origin.x - frame.left,
         origin.y - frame.top, SRCCOPY);
  ReleaseDC(window, windowDc);
  const uint32_t* first = canvas.pixels();
  return std::vector<uint32_t>(first, first + static_cast<size_t>(client.right) * client.bottom);
}

InkBox InkIn(HDC dc, const RECT& area, COLORREF background) {
  InkBox box;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (PixelAt(dc, x, y) == background) continue;
      if (box.pixels == 0) {
        box.left = box.right = x;
        box.top = box.bottom = y;
      }
      box.left = x < box.left ? x : box.left;
      box.right = x > box.right ? x : box.right;
      box.top = y < box.top ? y : box.top;
      box.bottom = y > box.bottom ? y : box.bottom;
      ++box.pixels;
    }
  }
  return box;
}

COLORREF ZoneOverBack(int r, int g, int b) {
  auto mix = [](int c) {
    return static_cast<int>(std::lround(c * 210.0 / 255.0 + 40 * 45.0 / 255.0));
  };
  return RGB(mix(r), mix(g), mix(b));
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

RecordingParent::RecordingParent(int width, int height) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kParentClass;
  RegisterClassA(&wc);  // fails harmlessly when a previous parent registered it
  hwnd_ = CreateWindowExA(0, kParentClass, "parent", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 50, 50,
                          width, height, nullptr, nullptr, wc.hInstance, this);
}

RecordingParent::~RecordingParent() {
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

std::vector<RecordedMessage> RecordingParent::Only(UINT message) const {
  std::vector<RecordedMessage> out;
  for (const RecordedMessage& m : messages_) {
    if (m.message == message) out.push_back(m);
  }
  return out;
}

LRESULT CALLBACK RecordingParent::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<RecordingParent*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self != nullptr && message != WM_NCDESTROY) {
    const RecordedMessage m{message, wParam, lParam};
    if (self->onMessage) self->onMessage(m);
    self->messages_.push_back(m);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace quelmar_test
