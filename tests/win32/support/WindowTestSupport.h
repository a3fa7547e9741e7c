#pragma once
// Window tests as small state machines: create, show, pump messages until a state is
// reached, assert, destroy. Input is synthesised as real hardware input (SendInput),
// so it travels the same way a user's clicks and key presses do.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace quelmar_test {

// Dispatches the thread's pending messages.
void PumpMessages();
// Pumps until done() holds or timeoutMs passes; returns done().
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 2000);
// Pumps for a while, for things that must not happen.
void PumpFor(DWORD ms);

// Shows a top-level window and makes it the foreground window, so that it gets input.
void ShowAndActivate(HWND window);

// Real input at a point given in a window's client coordinates.
void MoveMouseTo(HWND window, int x, int y);
void ClickAt(HWND window, int x, int y, bool right = false);
void DoubleClickAt(HWND window, int x, int y);
void TurnWheelAt(HWND window, int x, int y, int distance);
void PressKey(WORD virtualKey);
// One key's press and release on their own, for keys held down (auto-repeat) or
// held while something else happens (modifiers).
void KeyDown(WORD virtualKey);
void KeyUp(WORD virtualKey);
void TypeText(const char* text);

// A pixel of a memory device context, as 0x00RRGGBB.
COLORREF PixelAt(HDC dc, int x, int y);

// A window's client area as it is on the screen, its children's parts included, row by
// row from the top, as 0x00RRGGBB: what the window DC holds, which is what a user sees.
std::vector<uint32_t> ClientAreaOnScreen(HWND window);

// A meter zone colour (alpha 210) drawn over the panel's background grey.
COLORREF ZoneOverBack(int r, int g, int b);
// Each channel within tolerance: anti-aliasing and blending round a little.
bool Near(COLORREF a, COLORREF b, int tolerance = 3);

// The smallest box around the pixels of an area that differ from its background
// (0x00RRGGBB), inclusive; empty when there are none. For where text was drawn.
struct InkBox {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  int pixels = 0;
  bool empty() const { return pixels == 0; }
  double middle() const { return (left + right) / 2.0; }
};
InkBox InkIn(HDC dc, const RECT& area, COLORREF background);

// A window class for a plain parent window whose messages a test records.
struct RecordedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};
class RecordingParent {
 public:
  RecordingParent(int width = 400, int height = 300);
  ~RecordingParent();
  HWND hwnd() const { return hwnd_; }
  const std::vector<RecordedMessage>& messages() const { return messages_; }
  void Clear() { messages_.clear(); }
  // Messages with this number, in order.
  std::vector<RecordedMessage> Only(UINT message) const;
  // Called for each recorded message before it is stored; a test may act in it.
  std::function<void(const RecordedMessage&)> onMessage;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
  std::vector<RecordedMessage> messages_;
};

}  // namespace quelmar_test
