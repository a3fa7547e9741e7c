#include "ui/toolkit/NumberEdit.h"

#include <cstring>
#include <new>

#include "measure/MaskedFloatScope.h"
#include "ui/toolkit/NumberText.h"
#include "ui/toolkit/OwnModule.h"

namespace quelmar {

namespace {

constexpr const char* kDefaultFormat = "%.2f";
// Child, visible, clipping siblings and children; no ES_ bits, so no automatic
// horizontal scrolling and the field takes only as much text as it shows.
constexpr DWORD kEditStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

WNDPROC PreviousProc(HWND window) {
  return reinterpret_cast<WNDPROC>(GetPropA(window, NumberEdit::kProcProperty));
}

// The field takes the mouse capture with the focus, so that the wheel reaches it
// wherever the pointer is. A click into the field ends that capture itself (the edit
// control lets go on the button-up), but focus that arrives without one (from code, or
// given back to the window) keeps it, and the user's next press elsewhere would reach
// this field and be lost. Such a press ends the capture and goes to the parent's child
// under the pointer (or the parent itself), which then takes the focus as a click
// would; a press outside the parent's client area is only dropped. True when the press
// was taken care of here.
bool RedirectStrayPress(HWND window, UINT message, WPARAM keys, LPARAM lParam) {
  if (GetCapture() != window) return false;
  WPARAM own = MK_LBUTTON;
  if (message == WM_RBUTTONDOWN) own = MK_RBUTTON;
  if (message == WM_MBUTTONDOWN) own = MK_MBUTTON;
  // With another button held the press belongs to a drag in progress.
  if ((keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != own) return false;
  POINT screen = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ClientToScreen(window, &screen);
  RECT bounds;
  GetWindowRect(window, &bounds);
  if (PtInRect(&bounds, screen)) return false;

  ReleaseCapture();
  const HWND parent = GetParent(window);
  if (parent == nullptr) return true;
  POINT inParent = screen;
  ScreenToClient(parent, &inParent);
  RECT client;
  GetClientRect(parent, &client);
  if (!PtInRect(&client, inParent)) return true;
  // A disabled control passes its clicks to the parent, as it would without the capture.
  const HWND target =
      ChildWindowFromPointEx(parent, inParent, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
  if (target == nullptr) return true;
  POINT inTarget = screen;
  ScreenToClient(target, &inTarget);
  SendMessageA(target, message, keys, MAKELPARAM(inTarget.x, inTarget.y));
  return true;
}

}  // namespace

NumberEdit* NumberEdit::Create(const char* format, HWND parent, int x, int y, int width, int height,
                               HFONT font) {
  auto* edit = new (std::nothrow) NumberEdit;
  if (edit == nullptr) return nullptr;

  // The last byte stays zero: a format too long for the record is cut rather than
  // left without its terminator.
  const char* source = format != nullptr ? format : kDefaultFormat;
  std::memcpy(edit->format, source, strnlen(source, kFormatBytes - 1));

  edit->hwnd = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", nullptr, kEditStyle, x, y, width, height,
                               parent, nullptr, OwnModule(), edit);
  if (edit->hwnd == nullptr) return edit;

  SendMessageA(edit->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  const LONG_PTR previous =
      SetWindowLongPtrA(edit->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditSubclassProc));
  SetPropA(edit->hwnd, kProcProperty, reinterpret_cast<HANDLE>(previous));
  return edit;
}

void NumberEdit::Destroy(NumberEdit* edit) {
  if (edit == nullptr) return;
  if (edit->hwnd != nullptr) {
    // The edit class's own procedure goes back first, so a focused field's destruction
    // no longer reaches EditSubclassProc and tells the parent nothing.
    const WNDPROC previous = PreviousProc(edit->hwnd);
    if (previous != nullptr) {
      SetWindowLongPtrA(edit->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    RemovePropA(edit->hwnd, kProcProperty);
    DestroyWindow(edit->hwnd);
    edit->hwnd = nullptr;
  }
  delete edit;
}

void NumberEdit::SetValue(double value) {
  if (hwnd == nullptr) return;
  FormatText(written, sizeof written, format, value);
  SetWindowTextA(hwnd, written);
}

double NumberEdit::GetValue() const {
  char text[kTextBytes] = {};
  if (hwnd != nullptr) GetWindowTextA(hwnd, text, kTextBytes);
  return ParseNumber(text);
}

bool NumberEdit::TextChanged() const {
  char text[kTextBytes] = {};
  if (hwnd != nullptr) GetWindowTextA(hwnd, text, kTextBytes);
  return std::strcmp(text, written) != 0;
}

// The parent hears of each event before the edit control does, and its handler may
// move the focus or rewrite this very field: everything is read afresh from the window
// after the notification, the previous procedure included.
LRESULT CALLBACK NumberEdit::EditSubclassProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
  // Windows calls in with the host's floating-point mode; the parent's handlers parse
  // and clamp the value in ours.
  const MaskedFloatScope masked;
  const LPARAM self = reinterpret_cast<LPARAM>(window);
  switch (message) {
    case WM_SETFOCUS:
      SetCapture(window);
      break;
    case WM_KILLFOCUS:
      ReleaseCapture();
      SendMessageA(GetParent(window), WM_COMMAND,
                   MAKEWPARAM(LOWORD(wParam), NOTIFY_EDIT_FOCUS_LOST), self);
      break;
    case WM_KEYDOWN:
      SendMessageA(GetParent(window), WM_COMMAND, MAKEWPARAM(LOWORD(wParam), NOTIFY_EDIT_KEYDOWN),
                   self);
      break;
    case WM_MOUSEWHEEL:
      SendMessageA(GetParent(window), MSG_EDIT_WHEEL, wParam, self);
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (RedirectStrayPress(window, message, wParam, lParam)) return 0;
      break;
    default:
      break;
  }
  const WNDPROC previous = PreviousProc(window);
  if (previous != nullptr) return CallWindowProcA(previous, window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace quelmar
