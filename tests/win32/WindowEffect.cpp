// A stand-in effect with a window of its own, for the reference host's window handling:
// a 314x420 popup with a caption, painted in one flat colour, and a timer. It passes
// the audio through and, when stopped, says on standard output how many timer and
// paint messages its window got while the audio played; that shows whether the host
// ran the window's messages meanwhile. Built a second time with
// WINDOW_EFFECT_WITHOUT_WINDOW, it has no window and GetWindow answers null.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "refhost/HostAbi.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

namespace abi = refhost::abi;

constexpr int kWidth = 314;
constexpr int kHeight = 420;
constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 25;
const char kClass[] = "QuelmarWindowEffectTest";
#if defined(WINDOW_EFFECT_WITHOUT_WINDOW)
constexpr bool kHasWindow = false;
#else
constexpr bool kHasWindow = true;
#endif

struct WindowEffect {
  abi::Effect base;
  HWND window = nullptr;
  bool playing = false;
  long timers = 0;  // while playing
  long paints = 0;  // while playing
};

WindowEffect* Self(abi::Effect* e) { return reinterpret_cast<WindowEffect*>(e); }

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* self = reinterpret_cast<WindowEffect*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_TIMER:
      if (self != nullptr && self->playing) ++self->timers;
      // As a meter would: every tick asks for a repaint.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_PAINT: {
      if (self != nullptr && self->playing) ++self->paints;
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      HBRUSH brush = CreateSolidBrush(RGB(40, 120, 200));
      RECT client;
      GetClientRect(hwnd, &client);
      FillRect(dc, &client, brush);
      DeleteObject(brush);
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

HWND CreateTestWindow(WindowEffect* self) {
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(&__ImageBase);
  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kClass;
  RegisterClassA(&wc);  // fails harmlessly when a second effect registers it again
  HWND hwnd = CreateWindowExA(0, kClass, "Window effect", WS_POPUP | WS_CAPTION | WS_SYSMENU, 60,
                              60, kWidth, kHeight, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return nullptr;
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  SetTimer(hwnd, kTimer, kTimerMs, nullptr);
  return hwnd;
}

void Release(WindowEffect* self) {
  if (self->window != nullptr) DestroyWindow(self->window);
  delete self;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
// The host under test unloads through UnLoadEffect; this slot only has to be callable.
void* REFHOST_THISCALL Destroy(abi::Effect* e, uint32_t) {
  Release(Self(e));
  return nullptr;
}
#pragma GCC diagnostic pop

void REFHOST_STDCALL GetName(abi::Effect*, char* text) { std::strcpy(text, "WindowFx"); }

void REFHOST_STDCALL Start(abi::Effect* e) { Self(e)->playing = true; }

size_t BytesPerSample(uint32_t format) {
  if (format & (abi::kFormatFloat64 | abi::kFormatFloat64Alt)) return 8;
  if (format & (abi::kFormatFloat32 | abi::kFormatInt32)) return 4;
  if (format & abi::kFormatInt16) return 2;
  return 1;
}

int32_t REFHOST_STDCALL Process(abi::Effect*, abi::PinBuffer** in, abi::PinBuffer** out, int32_t) {
  for (int c = 0; c < 2; ++c) {
    std::memcpy(out[c]->samples, in[c]->samples,
                static_cast<size_t>(in[c]->count) * BytesPerSample(in[c]->format));
  }
  return 0;
}

void REFHOST_STDCALL Stop(abi::Effect* e) {
  WindowEffect* self = Self(e);
  self->playing = false;
  char text[128];
  const int n = std::snprintf(text, sizeof text,
                              "WindowEffect: %ld timer and %ld paint messages while playing\n",
                              self->timers, self->paints);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(n), &written, nullptr);
}

uint8_t REFHOST_STDCALL GetPinName(abi::Effect*, int32_t, int32_t, char* text) {
  std::strcpy(text, "Pin");
  return 1;
}
int32_t REFHOST_STDCALL NoSignal(abi::Effect*) { return 0; }
int32_t REFHOST_STDCALL NoRequest(abi::Effect*, int32_t, int32_t) { return 0; }
void REFHOST_STDCALL OnFormatNotice(abi::Effect*, int32_t, abi::PinBuffer*, int32_t) {}
int32_t REFHOST_STDCALL GetItemData(abi::Effect*, int32_t, void* buffer) {
  std::strcpy(static_cast<char*>(buffer), "L: 0.0  R: 0.0");
  return 1;
}
int32_t REFHOST_STDCALL GetPinFormat(abi::Effect*, int32_t, int32_t, abi::PinBuffer*) { return 0; }

void* REFHOST_STDCALL GetWindow(abi::Effect* e) { return Self(e)->window; }

int32_t REFHOST_STDCALL Reserved14(abi::Effect*, int32_t) { return 0; }
int32_t REFHOST_STDCALL Reserved15(abi::Effect*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   int32_t, int32_t) {
  return 0;
}
int32_t REFHOST_STDCALL Reserved16(abi::Effect*, int32_t, int32_t) { return 0; }
void REFHOST_STDCALL NoState(abi::Effect*) {}
void REFHOST_STDCALL NoSetting(abi::Effect*, int32_t, int32_t) {}
void REFHOST_STDCALL Reserved21(abi::Effect*, int32_t, int32_t, int32_t) {}
int32_t REFHOST_STDCALL OnFormatRequest(abi::Effect*, int32_t, int32_t, abi::PinBuffer*) {
  return 0;
}
int32_t REFHOST_STDCALL Reserved23(abi::Effect*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                   int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {
  return 0;
}
int32_t REFHOST_STDCALL Reserved24(abi::Effect*, int32_t, int32_t, int32_t, int32_t) { return 0; }
void REFHOST_STDCALL RegisterItems(abi::Effect*) {}

const abi::EffectTable kTable = {
    Destroy,    GetName,         Start,      Process,        Stop,         GetPinName,   NoSignal,
    NoSignal,   NoRequest,       NoRequest,  OnFormatNotice, GetItemData,  GetPinFormat, GetWindow,
    Reserved14, Reserved15,      Reserved16, NoState,        NoState,      NoSetting,    NoSetting,
    Reserved21, OnFormatRequest, Reserved23, Reserved24,     RegisterItems};

}  // namespace

extern "C" {

__attribute__((stdcall)) void* LoadEffect(abi::HostCallback callback, int32_t, void*) {
  auto* self = new WindowEffect;
  self->base.table = &kTable;
  self->base.callback = callback;
  if (kHasWindow) {
    self->window = CreateTestWindow(self);
    if (self->window == nullptr) {
      delete self;
      return nullptr;
    }
  }
  return &self->base;
}

__attribute__((stdcall)) int32_t UnLoadEffect(void* effect) {
  if (effect == nullptr) return 0;
  Release(Self(static_cast<abi::Effect*>(effect)));
  return 1;
}

__attribute__((stdcall)) void UJVORKDefProps(char* name, int32_t* value, int32_t* record) {
  std::memset(name, 0, 12);
  std::memcpy(name, "WindowFx", 8);
  *value = 0;
  if (record != nullptr) record[0] = record[1] = 2;
}

}  // extern "C"
