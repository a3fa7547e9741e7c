// BaseWnd under Wine: real windows, sent and posted messages, real input on the
// virtual display, and the pixels of the back buffer and of the screen.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/ImportTable.h"
#include "support/WindowTestSupport.h"
#include "ui/toolkit/BaseWnd.h"
#include "ui/toolkit/PrivateMessages.h"

namespace {

using quelmar::BaseWnd;
using quelmar::Repaint;
using quelmar_test::PumpFor;
using quelmar_test::PumpMessages;
using quelmar_test::PumpUntil;

// Three different channels, so that a swapped red and blue shows.
constexpr COLORREF kBack = RGB(40, 90, 160);
constexpr COLORREF kInk = RGB(230, 20, 60);
constexpr RECT kRect = {600, 100, 914, 520};  // the panel's size, away from the parent

// The toolkit is linked into this program: the module it finds for itself must be the
// program's.
HINSTANCE Module() { return GetModuleHandleA(nullptr); }

// One call of an operation, its arguments as plain numbers.
struct Call {
  std::string op;
  intptr_t a = 0, b = 0, c = 0, d = 0;
  bool operator==(const Call& o) const {
    return op == o.op && a == o.a && b == o.b && c == o.c && d == o.d;
  }
};
void PrintTo(const Call& call, std::ostream* os) {
  *os << call.op << "(" << call.a << ", " << call.b << ", " << call.c << ", " << call.d << ")";
}
template <typename T>
intptr_t N(T value) {
  return (intptr_t)(value);  // handles, pointers and message parameters alike
}

std::vector<Call> Only(const std::vector<Call>& log, const std::string& op) {
  std::vector<Call> out;
  for (const Call& c : log) {
    if (c.op == op) out.push_back(c);
  }
  return out;
}

// Records every operation call into a log that the test owns, so that it outlives the
// object; results of the operations that have one are set by the test.
class RecordingWnd : public BaseWnd {
 public:
  RecordingWnd(std::vector<Call>& log, const RECT& r, HWND owner, COLORREF back)
      : BaseWnd(back, owner, r.left, r.top, r.right, r.bottom), log_(log) {}

  LRESULT keyResult = 0;
  LRESULT userResult = 0;
  BOOL closeResult = 1;
  // Runs inside the operation, to look at the window's state at that moment.
  std::function<void(const Call&)> onCall;

  void OnCreate(HWND window) override {
    Record({"OnCreate", N(window)});
    BaseWnd::OnCreate(window);
  }
  void OnPaint(HDC dc, const PAINTSTRUCT& paint) override {
    const RECT& r = paint.rcPaint;
    Record({"OnPaint", r.left, r.top, r.right, r.bottom});
    BaseWnd::OnPaint(dc, paint);
  }
  void OnSize(UINT width, UINT height, WPARAM type) override {
    Record({"OnSize", N(width), N(height), N(type)});
  }
  void OnLButtonDown(int x, int y, WPARAM keys) override {
    Record({"OnLButtonDown", x, y, N(keys)});
  }
  void OnLButtonUp(int x, int y, WPARAM keys) override { Record({"OnLButtonUp", x, y, N(keys)}); }
  void OnLButtonDblClk(int x, int y, WPARAM keys) override {
    Record({"OnLButtonDblClk", x, y, N(keys)});
  }
  void OnRButtonDown(int x, int y, WPARAM keys) override {
    Record({"OnRButtonDown", x, y, N(keys)});
  }
  void OnRButtonUp(int x, int y, WPARAM keys) override { Record({"OnRButtonUp", x, y, N(keys)}); }
  void OnMouseMove(int x, int y, WPARAM keys) override { Record({"OnMouseMove", x, y, N(keys)}); }
  void OnMouseWheel(int x, int y, WPARAM wParam) override {
    Record({"OnMouseWheel", x, y, N(wParam)});
  }
  void OnNcLButtonDblClk(WPARAM hit, LPARAM pos) override {
    Record({"OnNcLButtonDblClk", N(hit), pos});
  }
  void OnNcLButtonDown(WPARAM hit, LPARAM pos) override {
    Record({"OnNcLButtonDown", N(hit), pos});
  }
  void OnMouseLeave() override { Record({"OnMouseLeave"}); }
  void OnKillFocus() override { Record({"OnKillFocus"}); }
  void OnSetFocus() override { Record({"OnSetFocus"}); }
  void OnSizing(WPARAM edge, LPARAM rect) override { Record({"OnSizing", N(edge), rect}); }
  void OnMouseHover(int x, int y) override { Record({"OnMouseHover", x, y}); }
  LRESULT OnKeyDown(WPARAM key, LPARAM lParam) override {
    Record({"OnKeyDown", N(key), lParam});
    return keyResult;
  }
  LRESULT OnKeyUp(WPARAM key, LPARAM lParam) override {
    Record({"OnKeyUp", N(key), lParam});
    return keyResult;
  }
  void OnCommand(WPARAM wParam, LPARAM lParam) override {
    Record({"OnCommand", N(wParam), lParam});
  }
  void OnTimer(WPARAM id, LPARAM lParam) override { Record({"OnTimer", N(id), lParam}); }
  LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    Record({"OnUserMessage", N(window), N(message), N(wParam), lParam});
    return userResult;
  }
  BOOL OnClose() override {
    Record({"OnClose"});
    return closeResult;
  }
  void OnShowWindow(WPARAM shown) override { Record({"OnShowWindow", N(shown)}); }
  void OnNotify(WPARAM wParam, LPARAM lParam) override { Record({"OnNotify", N(wParam), lParam}); }
  void OnDestroy() override { Record({"OnDestroy"}); }
  void OnEnterSizeMove() override { Record({"OnEnterSizeMove"}); }
  void OnExitSizeMove() override { Record({"OnExitSizeMove"}); }
  void RedrawBackground(Repaint repaint) override {
    Record({"RedrawBackground", repaint == Repaint::kNow});
    BaseWnd::RedrawBackground(repaint);
  }

 private:
  void Record(const Call& call) {
    if (onCall) onCall(call);
    log_.push_back(call);
  }
  std::vector<Call>& log_;
};

// Every message sent to a window of this thread (a WH_CALLWNDPROC hook), including the
// ones that default processing sends on, which the window procedure never shows.
class SentMessages {
 public:
  struct Sent {
    HWND window;
    UINT message;
    WPARAM wParam;
  };
  SentMessages() {
    instance_ = this;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROC, Proc, nullptr, GetCurrentThreadId());
  }
  ~SentMessages() {
    UnhookWindowsHookEx(hook_);
    instance_ = nullptr;
  }
  SentMessages(const SentMessages&) = delete;
  SentMessages& operator=(const SentMessages&) = delete;
  bool installed() const { return hook_ != nullptr; }
  int Count(HWND window, UINT message) const {
    int n = 0;
    for (const Sent& s : seen_) n += s.window == window && s.message == message;
    return n;
  }
  std::vector<Sent> To(HWND window, UINT message) const {
    std::vector<Sent> out;
    for (const Sent& s : seen_) {
      if (s.window == window && s.message == message) out.push_back(s);
    }
    return out;
  }

 private:
  static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION && instance_ != nullptr) {
      const auto* s = reinterpret_cast<const CWPSTRUCT*>(lParam);
      instance_->seen_.push_back({s->hwnd, s->message, s->wParam});
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
  }
  static SentMessages* instance_;
  HHOOK hook_ = nullptr;
  std::vector<Sent> seen_;
};
SentMessages* SentMessages::instance_ = nullptr;

bool ClassRegistered(WNDCLASSEXA* out = nullptr) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  const bool found = GetClassInfoExA(Module(), BaseWnd::kClassName, &wc) != 0;
  if (out != nullptr) *out = wc;
  return found;
}

// Whether a lies above b in the z-order of top-level windows.
bool IsAbove(HWND a, HWND b) {
  for (HWND w = GetWindow(a, GW_HWNDNEXT); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == b) return true;
  }
  return false;
}

// What the window shows on the screen at a client point.
COLORREF ScreenPixel(HWND window, int x, int y) {
  const HDC dc = GetDC(window);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(window, dc);
  return c;
}

SIZE ClientSize(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  return {r.right, r.bottom};
}

SIZE BufferSize(HDC dc) {
  BITMAP bm = {};
  GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm);
  return {bm.bmWidth, bm.bmHeight};
}

void Fill(HDC dc, const RECT& r, COLORREF colour) {
  const HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

class BaseWndTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with no instance and the class not registered.
    ASSERT_EQ(0, BaseWnd::windowCount());
    ASSERT_FALSE(ClassRegistered());
  }
  void TearDown() override {
    windows_.clear();
    PumpMessages();
    EXPECT_EQ(0, BaseWnd::windowCount());
    EXPECT_FALSE(ClassRegistered());
    // One failure must not make every later test fail at its start.
    UnregisterClassA(BaseWnd::kClassName, Module());
  }

  RecordingWnd& Make(const RECT& r = kRect, HWND owner = nullptr, COLORREF back = kBack) {
    windows_.push_back(std::make_unique<RecordingWnd>(log, r, owner, back));
    return *windows_.back();
  }
  // Shows the window as the host would and waits until it has painted itself.
  void Show(RecordingWnd& w) {
    quelmar_test::ShowAndActivate(w.hwnd());
    ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnPaint").empty(); }));
    PumpMessages();
  }
  void Destroy(RecordingWnd& w) {
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (it->get() == &w) {
        windows_.erase(it);
        return;
      }
    }
  }

  std::vector<Call> log;

 private:
  std::vector<std::unique_ptr<RecordingWnd>> windows_;
};

// --- Class and window --------------------------------------------------------------

TEST_F(BaseWndTest, ConstructionMakesAHiddenCaptionedPopupOfTheClass) {
  quelmar_test::RecordingParent parent;
  RecordingWnd& w = Make(kRect, parent.hwnd());
  const HWND h = w.hwnd();
  ASSERT_NE(nullptr, h);
  char name[64] = {};
  GetClassNameA(h, name, sizeof name);
  EXPECT_STREQ("UJ_MYBASEWND_Quelmar", name);
  EXPECT_EQ(0x86C80000u, static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)));
  EXPECT_FALSE(IsWindowVisible(h));
  // The system adds the edge bit to every captioned window; nothing else is asked for.
  EXPECT_EQ(0u, static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE)) & ~DWORD{WS_EX_WINDOWEDGE});
  EXPECT_EQ(parent.hwnd(), GetWindow(h, GW_OWNER));
  EXPECT_EQ(parent.hwnd(), w.parentHwnd());
  EXPECT_EQ(0, GetWindowTextLengthA(h));
  EXPECT_EQ(Module(), reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(h, GWLP_HINSTANCE)));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<quelmar::Window*>(&w)),
            GetWindowLongPtrA(h, GWLP_USERDATA));
  // The rectangle is the whole window, caption and borders included.
  RECT r;
  GetWindowRect(h, &r);
  EXPECT_EQ(kRect.left, r.left);
  EXPECT_EQ(kRect.top, r.top);
  EXPECT_EQ(kRect.right, r.right);
  EXPECT_EQ(kRect.bottom, r.bottom);
  const SIZE client = ClientSize(h);
  EXPECT_LT(client.cx, kRect.right - kRect.left);
  EXPECT_LT(client.cy, kRect.bottom - kRect.top);
}

TEST_F(BaseWndTest, TheClassIsRegisteredWithTheModuleIconArrowAndNoBrush) {
  RecordingWnd& w = Make();
  WNDCLASSEXA wc;
  ASSERT_TRUE(ClassRegistered(&wc));
  EXPECT_EQ(0x000Bu, wc.style);
  EXPECT_EQ(0, wc.cbClsExtra);
  EXPECT_EQ(0, wc.cbWndExtra);
  EXPECT_EQ(Module(), wc.hInstance);
  EXPECT_EQ(nullptr, wc.hbrBackground);
  EXPECT_EQ(nullptr, wc.lpszMenuName);
  EXPECT_EQ(LoadCursorA(nullptr, IDC_ARROW), wc.hCursor);
  // Icons loaded from resources are shared: the same resource gives the same handle.
  const HICON icon = LoadIconA(Module(), MAKEINTRESOURCEA(BaseWnd::kIconResource));
  ASSERT_NE(nullptr, icon);
  EXPECT_EQ(icon, wc.hIcon);
  EXPECT_EQ(reinterpret_cast<ULONG_PTR>(icon), GetClassLongPtrA(w.hwnd(), GCLP_HICON));
  EXPECT_EQ(0x000Bu, static_cast<UINT>(GetClassLongPtrA(w.hwnd(), GCL_STYLE)));
}

TEST_F(BaseWndTest, TheFirstInstanceRegistersAndTheLastUnregisters) {
  RecordingWnd& a = Make();
  EXPECT_EQ(1, BaseWnd::windowCount());
  EXPECT_TRUE(ClassRegistered());
  RecordingWnd& b = Make({100, 100, 300, 300});
  RecordingWnd& c = Make({120, 120, 320, 320});
  EXPECT_EQ(3, BaseWnd::windowCount());
  EXPECT_NE(nullptr, b.hwnd());
  EXPECT_NE(nullptr, c.hwnd());
  // Not in the order of creation: the count, not the first instance, decides.
  Destroy(a);
  EXPECT_EQ(2, BaseWnd::windowCount());
  EXPECT_TRUE(ClassRegistered());
  Destroy(c);
  EXPECT_EQ(1, BaseWnd::windowCount());
  EXPECT_TRUE(ClassRegistered());
  const HWND last = b.hwnd();
  Destroy(b);
  EXPECT_EQ(0, BaseWnd::windowCount());
  EXPECT_FALSE(ClassRegistered());
  EXPECT_FALSE(IsWindow(last));

  // And again from the start.
  RecordingWnd& again = Make();
  EXPECT_EQ(1, BaseWnd::windowCount());
  EXPECT_TRUE(ClassRegistered());
  ASSERT_NE(nullptr, again.hwnd());
  EXPECT_NE(nullptr, again.memDc());
}

LRESULT CALLBACK ForeignProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(BaseWndTest, AClassRegisteredByOthersIsFoundAndCounted) {
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = ForeignProc;
  wc.hInstance = Module();
  wc.lpszClassName = BaseWnd::kClassName;
  ASSERT_NE(0, RegisterClassExA(&wc));
  {
    std::vector<Call> own;
    RecordingWnd w(own, kRect, nullptr, kBack);
    EXPECT_EQ(1, BaseWnd::windowCount());
    // The window is of the class found, whose procedure is not ours: nothing attaches.
    ASSERT_NE(nullptr, w.hwnd());
    EXPECT_EQ(nullptr, w.memDc());
  }
  // The count was given back and the last one out unregistered what it had found.
  EXPECT_EQ(0, BaseWnd::windowCount());
  EXPECT_FALSE(ClassRegistered());
}

// Stand-ins for the program's imports of the class calls that ask for user32's module
// whatever module they are given: Wine refuses to register a class for user32's own
// module, and user32 has none of this name.
decltype(&RegisterClassExA) g_realRegisterClassEx = nullptr;
decltype(&GetClassInfoA) g_realGetClassInfo = nullptr;
HINSTANCE User32() { return GetModuleHandleA("user32.dll"); }
ATOM WINAPI RegisterClassExForUser32(const WNDCLASSEXA* wc) {
  WNDCLASSEXA moved = *wc;
  moved.hInstance = User32();
  return g_realRegisterClassEx(&moved);
}
BOOL WINAPI GetClassInfoOfUser32(HINSTANCE, LPCSTR name, WNDCLASSA* found) {
  return g_realGetClassInfo(User32(), name, found);
}

TEST_F(BaseWndTest, AClassThatCanBeNeitherRegisteredNorFoundGivesNoWindowAndNoCount) {
  {
    quelmar_test::ImportTable imports(GetModuleHandleA(nullptr));
    ASSERT_GT(imports.Redirect("user32.dll", "RegisterClassExA", &RegisterClassExForUser32,
                               &g_realRegisterClassEx),
              0);
    ASSERT_GT(
        imports.Redirect("user32.dll", "GetClassInfoA", &GetClassInfoOfUser32, &g_realGetClassInfo),
        0);
    RecordingWnd w(log, kRect, nullptr, kBack);
    EXPECT_EQ(nullptr, w.hwnd());
    EXPECT_EQ(nullptr, w.memDc());
    EXPECT_EQ(0, BaseWnd::windowCount());
  }
  // The destructor gave back nothing it had not taken.
  EXPECT_EQ(0, BaseWnd::windowCount());
  EXPECT_FALSE(ClassRegistered());
  EXPECT_TRUE(log.empty());
}

TEST_F(BaseWndTest, AWindowThatCannotBeCreatedStillHoldsItsCount) {
  // An owner that no longer exists makes CreateWindowExA fail.
  HWND gone = nullptr;
  {
    quelmar_test::RecordingParent parent;
    gone = parent.hwnd();
  }
  ASSERT_FALSE(IsWindow(gone));
  RecordingWnd& w = Make(kRect, gone);
  EXPECT_EQ(nullptr, w.hwnd());
  EXPECT_EQ(1, BaseWnd::windowCount());
  EXPECT_TRUE(ClassRegistered());
  Destroy(w);
  EXPECT_EQ(0, BaseWnd::windowCount());
  EXPECT_FALSE(ClassRegistered());
}

// --- Construction and destruction reach BaseWnd's own operations -------------------

TEST_F(BaseWndTest, MessagesOfConstructionReachBaseWndNotTheOverrides) {
  SentMessages sent;
  ASSERT_TRUE(sent.installed());
  RecordingWnd& w = Make();
  const HWND h = w.hwnd();
  ASSERT_NE(nullptr, h);
  // WM_CREATE and the size message of creation did arrive...
  EXPECT_EQ(1, sent.Count(h, WM_CREATE));
  EXPECT_GE(sent.Count(h, WM_SIZE), 1);
  // ...and BaseWnd::OnCreate ran, with its call of RedrawBackground...
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(static_cast<quelmar::Window*>(&w)),
            GetWindowLongPtrA(h, GWLP_USERDATA));
  EXPECT_NE(nullptr, w.memDc());
  EXPECT_EQ(kBack, GetPixel(w.memDc(), 3, 3));
  // ...but none of the overrides.
  EXPECT_EQ(std::vector<Call>{}, log);
  // Once constructed, the same message reaches the override.
  SendMessageA(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(10, 20));
  EXPECT_EQ((std::vector<Call>{{"OnSize", 10, 20, SIZE_RESTORED}}), log);
}

TEST_F(BaseWndTest, TheDestroyMessageOfTheDestructorReachesBaseWndNotTheOverride) {
  RecordingWnd& w = Make();
  const HWND h = w.hwnd();
  SentMessages sent;
  Destroy(w);
  EXPECT_EQ(1, sent.Count(h, WM_DESTROY));
  EXPECT_FALSE(IsWindow(h));
  EXPECT_TRUE(Only(log, "OnDestroy").empty());
}

TEST_F(BaseWndTest, TheDestructorReleasesTheBrushTheBufferAndItsBitmap) {
  RecordingWnd& w = Make();
  const HDC dc = w.memDc();
  const HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  const HBRUSH brush = w.backBrush();
  ASSERT_EQ(OBJ_MEMDC, static_cast<int>(GetObjectType(dc)));
  ASSERT_EQ(OBJ_BITMAP, static_cast<int>(GetObjectType(bitmap)));
  ASSERT_EQ(OBJ_BRUSH, static_cast<int>(GetObjectType(brush)));
  LOGBRUSH lb = {};
  GetObjectA(brush, sizeof lb, &lb);
  EXPECT_EQ(static_cast<UINT>(BS_SOLID), lb.lbStyle);
  EXPECT_EQ(kBack, lb.lbColor);
  Destroy(w);
  EXPECT_EQ(0u, GetObjectType(dc));
  EXPECT_EQ(0u, GetObjectType(bitmap));
  EXPECT_EQ(0u, GetObjectType(brush));
}

// --- Routing -----------------------------------------------------------------------

struct Route {
  const char* name;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  Call expected;
  bool sentOnly = false;  // pointers in lParam: the system refuses to post these
};
void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

NMHDR g_notify = {};
RECT g_sizing = {1, 2, 3, 4};
const LPARAM kNotify = reinterpret_cast<LPARAM>(&g_notify);
const LPARAM kSizing = reinterpret_cast<LPARAM>(&g_sizing);

// Coordinates are the signed halves of lParam; everything else passes unchanged.
const Route kRoutes[] = {
    {"size is unsigned",
     WM_SIZE,
     SIZE_MAXIMIZED,
     MAKELPARAM(0xFFFF, 0x8000),
     {"OnSize", 0xFFFF, 0x8000, SIZE_MAXIMIZED}},
    {"mouse move", WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(-5, -7), {"OnMouseMove", -5, -7, MK_SHIFT}},
    {"left down",
     WM_LBUTTONDOWN,
     MK_LBUTTON | MK_CONTROL,
     MAKELPARAM(12, -1),
     {"OnLButtonDown", 12, -1, MK_LBUTTON | MK_CONTROL}},
    {"left up", WM_LBUTTONUP, 0, MAKELPARAM(-32768, 32767), {"OnLButtonUp", -32768, 32767, 0}},
    {"left double",
     WM_LBUTTONDBLCLK,
     MK_LBUTTON,
     MAKELPARAM(7, 8),
     {"OnLButtonDblClk", 7, 8, MK_LBUTTON}},
    {"right down",
     WM_RBUTTONDOWN,
     MK_RBUTTON,
     MAKELPARAM(-1, 300),
     {"OnRButtonDown", -1, 300, MK_RBUTTON}},
    {"right up", WM_RBUTTONUP, MK_SHIFT, MAKELPARAM(40, 50), {"OnRButtonUp", 40, 50, MK_SHIFT}},
    {"hover", WM_MOUSEHOVER, MK_LBUTTON, MAKELPARAM(-3, 4), {"OnMouseHover", -3, 4}},
    {"leave", WM_MOUSELEAVE, 0, 0, {"OnMouseLeave"}},
    {"nc down",
     WM_NCLBUTTONDOWN,
     HTBORDER,
     MAKELPARAM(-20, 30),
     {"OnNcLButtonDown", HTBORDER, MAKELPARAM(-20, 30)}},
    {"nc double",
     WM_NCLBUTTONDBLCLK,
     HTCLIENT,
     MAKELPARAM(640, -2),
     {"OnNcLButtonDblClk", HTCLIENT, MAKELPARAM(640, -2)}},
    {"sizing", WM_SIZING, WMSZ_BOTTOMRIGHT, kSizing, {"OnSizing", WMSZ_BOTTOMRIGHT, kSizing}, true},
    {"enter size move", WM_ENTERSIZEMOVE, 0, 0, {"OnEnterSizeMove"}},
    {"exit size move", WM_EXITSIZEMOVE, 0, 0, {"OnExitSizeMove"}},
    {"command",
     WM_COMMAND,
     MAKEWPARAM(5, quelmar::NOTIFY_EDIT_KEYDOWN),
     0x1234,
     {"OnCommand", N(MAKEWPARAM(5, quelmar::NOTIFY_EDIT_KEYDOWN)), 0x1234}},
    {"timer", WM_TIMER, 77, 0, {"OnTimer", 77, 0}},
    {"notify", WM_NOTIFY, 3, kNotify, {"OnNotify", 3, kNotify}},
    {"show", WM_SHOWWINDOW, TRUE, 0, {"OnShowWindow", 1}},
    {"kill focus", WM_KILLFOCUS, 0, 0, {"OnKillFocus"}},
    {"key down", WM_KEYDOWN, 'A', 0x001E0001, {"OnKeyDown", 'A', 0x001E0001}},
    {"key up", WM_KEYUP, VK_F10, N(0xC0440001u), {"OnKeyUp", VK_F10, N(0xC0440001u)}},
};

class SentRouting : public BaseWndTest, public testing::WithParamInterface<Route> {};
class PostedRouting : public BaseWndTest, public testing::WithParamInterface<Route> {};

std::vector<Route> Postable() {
  std::vector<Route> out;
  for (const Route& r : kRoutes) {
    if (!r.sentOnly) out.push_back(r);
  }
  return out;
}
std::string RouteName(const testing::TestParamInfo<Route>& param) {
  std::string name;
  for (const char* c = param.param.name; *c != '\0'; ++c) {
    if (*c != ' ') name += *c;
  }
  return name;
}

TEST_P(SentRouting, ReachesTheOperationOnceWithItsArguments) {
  const Route& r = GetParam();
  RecordingWnd& w = Make();
  SendMessageA(w.hwnd(), r.message, r.wParam, r.lParam);
  EXPECT_EQ(std::vector<Call>{r.expected}, Only(log, r.expected.op));
}

TEST_P(PostedRouting, ReachesTheOperationOnceWithItsArguments) {
  const Route& r = GetParam();
  RecordingWnd& w = Make();
  ASSERT_TRUE(PostMessageA(w.hwnd(), r.message, r.wParam, r.lParam));
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, r.expected.op).empty(); }));
  EXPECT_EQ(std::vector<Call>{r.expected}, Only(log, r.expected.op));
}

INSTANTIATE_TEST_SUITE_P(Messages, SentRouting, testing::ValuesIn(kRoutes), RouteName);
INSTANTIATE_TEST_SUITE_P(Messages, PostedRouting, testing::ValuesIn(Postable()), RouteName);

TEST_F(BaseWndTest, KeysReturnTheOperationsResult) {
  RecordingWnd& w = Make();
  EXPECT_EQ(0, SendMessageA(w.hwnd(), WM_KEYDOWN, 'B', 0));
  EXPECT_EQ(0, SendMessageA(w.hwnd(), WM_KEYUP, 'B', 0));
  w.keyResult = 0x5A5A;
  EXPECT_EQ(0x5A5A, SendMessageA(w.hwnd(), WM_KEYDOWN, VK_RETURN, 0));
  EXPECT_EQ(0x5A5A, SendMessageA(w.hwnd(), WM_KEYUP, VK_RETURN, 0));
  EXPECT_EQ(4u, Only(log, "OnKeyDown").size() + Only(log, "OnKeyUp").size());
}

TEST_F(BaseWndTest, MessagesFrom0x8000UpGoToOnUserMessageAndReturnItsResult) {
  RecordingWnd& w = Make();
  const UINT registered = RegisterWindowMessageA("QuelmarBaseWndTest");
  ASSERT_GE(registered, 0xC000u);
  for (const UINT message : {quelmar::kFirstPrivateMessage, quelmar::MSG_TEXT_CLICKED,
                             quelmar::MSG_BAR_REDRAWN, 0xBFFFu, registered, 0xFFFFu}) {
    SCOPED_TRACE(message);
    log.clear();
    w.userResult = 0;
    EXPECT_EQ(0, SendMessageA(w.hwnd(), message, 11, 22));
    w.userResult = 0x7777 + message;
    EXPECT_EQ(N(0x7777 + message), SendMessageA(w.hwnd(), message, 33, N(w.hwnd())));
    const Call first{"OnUserMessage", N(w.hwnd()), N(message), 11, 22};
    const Call second{"OnUserMessage", N(w.hwnd()), N(message), 33, N(w.hwnd())};
    EXPECT_EQ((std::vector<Call>{first, second}), log);
  }
}

TEST_F(BaseWndTest, MessagesBelow0x8000AreNotUserMessages) {
  RecordingWnd& w = Make();
  w.userResult = 99;
  for (const UINT message : {UINT{WM_USER}, 0x7FFFu}) {
    SCOPED_TRACE(message);
    EXPECT_EQ(0, SendMessageA(w.hwnd(), message, 1, 2));
  }
  EXPECT_TRUE(Only(log, "OnUserMessage").empty());
}

TEST_F(BaseWndTest, GetDlgCodeAlwaysAnswersWantAllKeys) {
  RecordingWnd& w = Make();
  MSG tab = {w.hwnd(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_EQ(DLGC_WANTALLKEYS, SendMessageA(w.hwnd(), WM_GETDLGCODE, 0, 0));
  EXPECT_EQ(DLGC_WANTALLKEYS,
            SendMessageA(w.hwnd(), WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&tab)));
  EXPECT_EQ(4, SendMessageA(w.hwnd(), WM_GETDLGCODE, VK_ESCAPE, 0));
}

TEST_F(BaseWndTest, OtherMessagesGetDefaultProcessing) {
  RecordingWnd& w = Make();
  EXPECT_EQ(TRUE, SendMessageA(w.hwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("meter")));
  char text[16] = {};
  EXPECT_EQ(5, SendMessageA(w.hwnd(), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)));
  EXPECT_STREQ("meter", text);
  EXPECT_EQ(std::vector<Call>{}, log);
}

// Default processing of a right button release asks for a context menu.
TEST_F(BaseWndTest, RightButtonUpGetsDefaultProcessingAfterTheOperation) {
  RecordingWnd& w = Make();
  SentMessages sent;
  SendMessageA(w.hwnd(), WM_RBUTTONUP, 0, MAKELPARAM(20, 30));
  EXPECT_EQ(1u, Only(log, "OnRButtonUp").size());
  EXPECT_EQ(1, sent.Count(w.hwnd(), WM_CONTEXTMENU));
}

// Default processing of a double click on the system menu closes the window.
TEST_F(BaseWndTest, NcDoubleClickGetsDefaultProcessingAfterTheOperation) {
  RecordingWnd& w = Make();
  w.closeResult = 0;
  SendMessageA(w.hwnd(), WM_NCLBUTTONDBLCLK, HTSYSMENU, MAKELPARAM(kRect.left + 5, kRect.top + 5));
  ASSERT_EQ(2u, log.size());
  EXPECT_EQ("OnNcLButtonDblClk", log[0].op);
  EXPECT_EQ("OnClose", log[1].op);
  EXPECT_TRUE(IsWindow(w.hwnd()));
}

TEST_F(BaseWndTest, CloseWithTheDefaultResultDestroysTheWindow) {
  for (const bool posted : {false, true}) {
    SCOPED_TRACE(posted ? "posted" : "sent");
    log.clear();
    RecordingWnd& w = Make();
    const HWND h = w.hwnd();
    if (posted) {
      PostMessageA(h, WM_CLOSE, 0, 0);
      ASSERT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
    } else {
      SendMessageA(h, WM_CLOSE, 0, 0);
    }
    EXPECT_FALSE(IsWindow(h));
    // The object lives on: its override saw the destruction, and hwnd still names the
    // window until the destructor runs.
    EXPECT_EQ((std::vector<Call>{{"OnClose"}, {"OnDestroy"}}), log);
    EXPECT_EQ(h, w.hwnd());
    EXPECT_EQ(1, BaseWnd::windowCount());
    Destroy(w);
    EXPECT_EQ(0, BaseWnd::windowCount());
  }
}

TEST_F(BaseWndTest, CloseAnsweredWithZeroKeepsTheWindowAndReturnsZero) {
  RecordingWnd& w = Make();
  w.closeResult = 0;
  EXPECT_EQ(0, SendMessageA(w.hwnd(), WM_CLOSE, 0, 0));
  ASSERT_TRUE(PostMessageA(w.hwnd(), WM_CLOSE, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return Only(log, "OnClose").size() == 2; }));
  PumpMessages();
  EXPECT_TRUE(IsWindow(w.hwnd()));
  EXPECT_TRUE(Only(log, "OnDestroy").empty());
}

TEST_F(BaseWndTest, MouseWheelPositionIsConvertedToClientCoordinates) {
  RecordingWnd& w = Make();
  POINT origin = {0, 0};
  ClientToScreen(w.hwnd(), &origin);
  // Distance and keys stay in wParam; a point left of and above the window, even off
  // the screen, gives negative client coordinates.
  const WPARAM down = MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-WHEEL_DELTA));
  const WPARAM up = MAKEWPARAM(0, WHEEL_DELTA * 2);
  SendMessageA(w.hwnd(), WM_MOUSEWHEEL, down, MAKELPARAM(origin.x + 25, origin.y + 35));
  SendMessageA(w.hwnd(), WM_MOUSEWHEEL, up, MAKELPARAM(-10, -20));
  ASSERT_TRUE(PostMessageA(w.hwnd(), WM_MOUSEWHEEL, up, MAKELPARAM(origin.x, origin.y)));
  ASSERT_TRUE(PumpUntil([&] { return Only(log, "OnMouseWheel").size() == 3; }));
  EXPECT_EQ((std::vector<Call>{{"OnMouseWheel", 25, 35, N(down)},
                               {"OnMouseWheel", -10 - origin.x, -20 - origin.y, N(up)},
                               {"OnMouseWheel", 0, 0, N(up)}}),
            Only(log, "OnMouseWheel"));
}

DWORD TrackingRequested() {
  TRACKMOUSEEVENT query = {};
  query.cbSize = sizeof query;
  query.dwFlags = TME_QUERY;
  TrackMouseEvent(&query);
  return query.dwFlags & (TME_HOVER | TME_LEAVE);
}

// Hover and leave messages come only to a window that asked for them; BaseWnd does not.
TEST_F(BaseWndTest, HoverAndLeaveArriveOnlyWhenTheDerivedClassAsks) {
  RecordingWnd& w = Make();
  Show(w);
  quelmar_test::MoveMouseTo(w.hwnd(), 30, 40);
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnMouseMove").empty(); }));
  EXPECT_EQ(0u, TrackingRequested());
  quelmar_test::MoveMouseTo(w.hwnd(), -40, -60);
  PumpFor(600);  // longer than the hover time
  EXPECT_TRUE(Only(log, "OnMouseHover").empty());
  EXPECT_TRUE(Only(log, "OnMouseLeave").empty());

  // What a derived class does to get them.
  quelmar_test::MoveMouseTo(w.hwnd(), 30, 40);
  TRACKMOUSEEVENT track = {};
  track.cbSize = sizeof track;
  track.dwFlags = TME_HOVER | TME_LEAVE;
  track.hwndTrack = w.hwnd();
  track.dwHoverTime = HOVER_DEFAULT;
  ASSERT_TRUE(TrackMouseEvent(&track));
  EXPECT_EQ(DWORD{TME_HOVER | TME_LEAVE}, TrackingRequested());
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnMouseHover").empty(); }));
  EXPECT_EQ((std::vector<Call>{{"OnMouseHover", 30, 40}}), Only(log, "OnMouseHover"));
  quelmar_test::MoveMouseTo(w.hwnd(), -40, -60);
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnMouseLeave").empty(); }));
  EXPECT_EQ(1u, Only(log, "OnMouseLeave").size());
}

// --- Focus -------------------------------------------------------------------------

// A plain window elsewhere, overlapping the top left corner of a window at kFocusRect.
constexpr RECT kFocusRect = {100, 100, 414, 520};
constexpr POINT kClear = {250, 300};  // a client point of that window the rival leaves free
struct Rival {
  quelmar_test::RecordingParent window{300, 200};
  HWND hwnd() const { return window.hwnd(); }
  void TakeFocus() {
    quelmar_test::ShowAndActivate(hwnd());
    SetFocus(hwnd());
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == hwnd(); }));
  }
};

// The state of the window at the moment its click operation runs.
struct AtCall {
  int calls = 0;
  bool focused = false;
  bool raised = false;
};
void WatchClicks(RecordingWnd& w, const Rival& rival, AtCall& at) {
  w.onCall = [&w, &rival, &at](const Call& c) {
    if (c.op != "OnLButtonDown" && c.op != "OnRButtonDown") return;
    ++at.calls;
    at.focused = GetFocus() == w.hwnd();
    at.raised = IsAbove(w.hwnd(), rival.hwnd());
  };
}

struct ClickCase {
  const char* name;
  bool right;
  UINT message;
  const char* op;
  WPARAM keys;
};
const ClickCase kClicks[] = {
    {"left", false, WM_LBUTTONDOWN, "OnLButtonDown", MK_LBUTTON},
    {"right", true, WM_RBUTTONDOWN, "OnRButtonDown", MK_RBUTTON},
};

void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class FocusOnClick : public BaseWndTest, public testing::WithParamInterface<ClickCase> {};

// What the user does: click into the panel while another window has the focus.
TEST_P(FocusOnClick, ARealClickTakesTheFocusFromAnotherWindow) {
  const ClickCase& k = GetParam();
  Rival rival;
  RecordingWnd& w = Make(kFocusRect);
  Show(w);
  rival.TakeFocus();
  AtCall at;
  WatchClicks(w, rival, at);
  quelmar_test::ClickAt(w.hwnd(), kClear.x, kClear.y, k.right);
  ASSERT_TRUE(PumpUntil([&] { return at.calls > 0; }));
  EXPECT_EQ(w.hwnd(), GetFocus());
  EXPECT_TRUE(at.focused);
  EXPECT_EQ((std::vector<Call>{{k.op, kClear.x, kClear.y, N(k.keys)}}), Only(log, k.op));
}

// Activation alone gives no focus here: the window is active already, the rival lies
// above it and nobody has the focus. Only the click's own focus handling helps.
TEST_P(FocusOnClick, ARealClickOnTheActiveWindowWithoutFocusTakesItAndRaises) {
  const ClickCase& k = GetParam();
  Rival rival;
  RecordingWnd& w = Make(kFocusRect);
  Show(w);
  ShowWindow(rival.hwnd(), SW_SHOWNOACTIVATE);
  SetWindowPos(rival.hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetFocus(nullptr);
  PumpMessages();
  ASSERT_EQ(w.hwnd(), GetActiveWindow());
  ASSERT_EQ(nullptr, GetFocus());
  ASSERT_TRUE(IsAbove(rival.hwnd(), w.hwnd()));
  AtCall at;
  WatchClicks(w, rival, at);
  quelmar_test::ClickAt(w.hwnd(), kClear.x, kClear.y, k.right);
  ASSERT_TRUE(PumpUntil([&] { return at.calls > 0; }));
  EXPECT_EQ(w.hwnd(), GetFocus());
  EXPECT_TRUE(at.focused);
  EXPECT_TRUE(at.raised);
  EXPECT_EQ(1, at.calls);
}

TEST_P(FocusOnClick, ASentClickTakesTheFocusFromAnotherWindow) {
  const ClickCase& k = GetParam();
  Rival rival;
  RecordingWnd& w = Make(kFocusRect);
  Show(w);
  rival.TakeFocus();
  AtCall at;
  WatchClicks(w, rival, at);
  SendMessageA(w.hwnd(), k.message, k.keys, MAKELPARAM(7, 9));
  EXPECT_EQ(1, at.calls);
  EXPECT_TRUE(at.focused);
  EXPECT_TRUE(at.raised);
  EXPECT_EQ(w.hwnd(), GetFocus());
}

TEST_P(FocusOnClick, AClickOnADisabledWindowCallsTheOperationButNeitherFocusesNorRaises) {
  const ClickCase& k = GetParam();
  Rival rival;
  RecordingWnd& w = Make(kFocusRect);
  Show(w);
  EnableWindow(w.hwnd(), FALSE);
  rival.TakeFocus();
  ASSERT_TRUE(IsAbove(rival.hwnd(), w.hwnd()));
  log.clear();
  // A disabled window gets no real clicks: the message comes as the system would send it.
  SendMessageA(w.hwnd(), k.message, k.keys, MAKELPARAM(20, 30));
  PumpFor(100);
  EXPECT_EQ((std::vector<Call>{{k.op, 20, 30, N(k.keys)}}), log);
  EXPECT_EQ(rival.hwnd(), GetFocus());
  EXPECT_TRUE(IsAbove(rival.hwnd(), w.hwnd()));
}

TEST_P(FocusOnClick, AClickOnTheFocusWindowOnlyCallsTheOperation) {
  const ClickCase& k = GetParam();
  RecordingWnd& w = Make();
  Show(w);
  SetFocus(w.hwnd());
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == w.hwnd(); }));
  log.clear();
  SendMessageA(w.hwnd(), k.message, 0, MAKELPARAM(5, 6));
  EXPECT_EQ((std::vector<Call>{{k.op, 5, 6, 0}}), log);
}

INSTANTIATE_TEST_SUITE_P(Buttons, FocusOnClick, testing::ValuesIn(kClicks),
                         [](const testing::TestParamInfo<ClickCase>& param) {
                           return std::string(param.param.name);
                         });

TEST_F(BaseWndTest, TakingTheFocusRaisesTheWindowBeforeOnSetFocus) {
  RecordingWnd& w = Make(kFocusRect);
  Show(w);
  Rival rival;
  rival.TakeFocus();
  ASSERT_TRUE(IsAbove(rival.hwnd(), w.hwnd()));
  // Raising activates the window, whose activation sets the focus once more: every
  // OnSetFocus must find the window on top.
  int calls = 0;
  int raised = 0;
  w.onCall = [&](const Call& c) {
    if (c.op != "OnSetFocus") return;
    ++calls;
    raised += IsAbove(w.hwnd(), rival.hwnd());
  };
  SendMessageA(w.hwnd(), WM_SETFOCUS, N(rival.hwnd()), 0);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(calls, raised);
}

// --- Real input ----------------------------------------------------------------------

TEST_F(BaseWndTest, RealInputReachesTheOperations) {
  RecordingWnd& w = Make();
  Show(w);
  const HWND h = w.hwnd();
  SetFocus(h);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == h; }));

  log.clear();
  quelmar_test::ClickAt(h, 40, 50);
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnLButtonUp").empty(); }));
  EXPECT_EQ((std::vector<Call>{{"OnLButtonDown", 40, 50, MK_LBUTTON}}), Only(log, "OnLButtonDown"));
  EXPECT_EQ((std::vector<Call>{{"OnLButtonUp", 40, 50, 0}}), Only(log, "OnLButtonUp"));
  const std::vector<Call> moves = Only(log, "OnMouseMove");
  EXPECT_NE(moves.end(), std::find(moves.begin(), moves.end(), Call{"OnMouseMove", 40, 50, 0}));

  quelmar_test::ClickAt(h, 41, 51, true);
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnRButtonUp").empty(); }));
  EXPECT_EQ((std::vector<Call>{{"OnRButtonDown", 41, 51, MK_RBUTTON}}), Only(log, "OnRButtonDown"));
  EXPECT_EQ((std::vector<Call>{{"OnRButtonUp", 41, 51, 0}}), Only(log, "OnRButtonUp"));

  // The class takes double clicks.
  log.clear();
  quelmar_test::DoubleClickAt(h, 60, 70);
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnLButtonDblClk").empty(); }));
  EXPECT_EQ((std::vector<Call>{{"OnLButtonDblClk", 60, 70, MK_LBUTTON}}),
            Only(log, "OnLButtonDblClk"));

  log.clear();
  quelmar_test::TurnWheelAt(h, 80, 90, -WHEEL_DELTA);
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnMouseWheel").empty(); }));
  EXPECT_EQ((std::vector<Call>{
                {"OnMouseWheel", 80, 90, N(MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)))}}),
            Only(log, "OnMouseWheel"));

  log.clear();
  quelmar_test::PressKey('K');
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnKeyUp").empty(); }));
  const std::vector<Call> down = Only(log, "OnKeyDown");
  const std::vector<Call> up = Only(log, "OnKeyUp");
  ASSERT_EQ(1u, down.size());
  ASSERT_EQ(1u, up.size());
  EXPECT_EQ('K', down[0].a);
  EXPECT_EQ('K', up[0].a);
  EXPECT_EQ(1, down[0].b & 0xFFFF);        // repeat count
  EXPECT_NE(0, up[0].b & N(0x80000000u));  // transition: released
}

// The panel reacts to a double click on its caption.
TEST_F(BaseWndTest, ARealDoubleClickOnTheCaptionReachesTheNonClientOperations) {
  RecordingWnd& w = Make();
  Show(w);
  const int captionY = -GetSystemMetrics(SM_CYCAPTION) / 2;  // above the client area
  quelmar_test::DoubleClickAt(w.hwnd(), 100, captionY);
  ASSERT_TRUE(PumpUntil([&] { return !Only(log, "OnNcLButtonDblClk").empty(); }));
  POINT p = {100, captionY};
  ClientToScreen(w.hwnd(), &p);
  const Call down{"OnNcLButtonDown", HTCAPTION, N(MAKELPARAM(p.x, p.y))};
  const Call dbl{"OnNcLButtonDblClk", HTCAPTION, N(MAKELPARAM(p.x, p.y))};
  EXPECT_EQ(std::vector<Call>{down}, Only(log, "OnNcLButtonDown"));
  EXPECT_EQ(std::vector<Call>{dbl}, Only(log, "OnNcLButtonDblClk"));
}

// --- Back buffer and painting ------------------------------------------------------

TEST_F(BaseWndTest, TheBackBufferHasTheClientSizeAndTheBackgroundColour) {
  RecordingWnd& w = Make();
  const HDC dc = w.memDc();
  ASSERT_NE(nullptr, dc);
  const SIZE client = ClientSize(w.hwnd());
  const SIZE buffer = BufferSize(dc);
  EXPECT_EQ(client.cx, buffer.cx);
  EXPECT_EQ(client.cy, buffer.cy);
  for (const POINT p : {POINT{0, 0}, POINT{client.cx - 1, 0}, POINT{0, client.cy - 1},
                        POINT{client.cx - 1, client.cy - 1}, POINT{client.cx / 2, client.cy / 2}}) {
    EXPECT_EQ(kBack, GetPixel(dc, p.x, p.y)) << p.x << "," << p.y;
  }
  EXPECT_EQ(CLR_INVALID, GetPixel(dc, client.cx, client.cy));
  EXPECT_EQ(TRANSPARENT, GetBkMode(dc));
}

TEST_F(BaseWndTest, TheBackBufferKeepsItsSizeWhenTheWindowGrows) {
  RecordingWnd& w = Make();
  const SIZE before = BufferSize(w.memDc());
  SetWindowPos(w.hwnd(), nullptr, 0, 0, 500, 600, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const SIZE client = ClientSize(w.hwnd());
  ASSERT_GT(client.cx, before.cx);
  EXPECT_EQ((std::vector<Call>{{"OnSize", client.cx, client.cy, SIZE_RESTORED}}),
            Only(log, "OnSize"));
  EXPECT_EQ(before.cx, BufferSize(w.memDc()).cx);
  EXPECT_EQ(before.cy, BufferSize(w.memDc()).cy);
}

TEST_F(BaseWndTest, PaintCopiesOnlyTheUpdateRectangle) {
  RecordingWnd& w = Make();
  Show(w);
  const SIZE client = ClientSize(w.hwnd());
  // Shown, the window shows the buffer's background everywhere.
  for (const POINT p :
       {POINT{0, 0}, POINT{client.cx - 1, client.cy - 1}, POINT{client.cx / 2, client.cy / 3}}) {
    ASSERT_EQ(kBack, ScreenPixel(w.hwnd(), p.x, p.y)) << p.x << "," << p.y;
  }
  // The whole buffer changes, but only this rectangle is invalidated.
  const RECT all = {0, 0, client.cx, client.cy};
  Fill(w.memDc(), all, kInk);
  const RECT r = {30, 40, 90, 70};
  log.clear();
  InvalidateRect(w.hwnd(), &r, FALSE);
  UpdateWindow(w.hwnd());
  EXPECT_EQ((std::vector<Call>{{"OnPaint", r.left, r.top, r.right, r.bottom}}), log);
  struct Probe {
    int x, y;
    COLORREF colour;
  };
  for (const Probe& p : {Probe{r.left, r.top, kInk}, Probe{r.right - 1, r.bottom - 1, kInk},
                         Probe{r.left - 1, r.top, kBack}, Probe{r.left, r.top - 1, kBack},
                         Probe{r.right, r.bottom - 1, kBack}, Probe{r.right - 1, r.bottom, kBack},
                         Probe{5, 5, kBack}}) {
    EXPECT_EQ(p.colour, ScreenPixel(w.hwnd(), p.x, p.y)) << p.x << "," << p.y;
  }
}

TEST_F(BaseWndTest, RedrawBackgroundRefillsTheBufferAndRepaintsOnlyWhenAsked) {
  RecordingWnd& w = Make();
  Show(w);
  const RECT r = {10, 10, 50, 50};
  Fill(w.memDc(), r, kInk);
  InvalidateRect(w.hwnd(), &r, FALSE);
  UpdateWindow(w.hwnd());
  ASSERT_EQ(kInk, ScreenPixel(w.hwnd(), 20, 20));

  w.RedrawBackground(Repaint::kLater);
  EXPECT_EQ(kBack, GetPixel(w.memDc(), 20, 20));
  PumpFor(50);
  EXPECT_EQ(kInk, ScreenPixel(w.hwnd(), 20, 20));  // nothing asked for a repaint

  Fill(w.memDc(), r, kInk);
  log.clear();
  w.RedrawBackground(Repaint::kNow);
  // Painted before the call returned, the whole client area.
  const SIZE client = ClientSize(w.hwnd());
  EXPECT_EQ(kBack, GetPixel(w.memDc(), 20, 20));
  EXPECT_EQ(kBack, ScreenPixel(w.hwnd(), 20, 20));
  EXPECT_EQ(Call({"OnPaint", 0, 0, client.cx, client.cy}), Only(log, "OnPaint").at(0));
}

}  // namespace
