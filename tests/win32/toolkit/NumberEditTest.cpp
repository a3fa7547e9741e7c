#include "ui/toolkit/NumberEdit.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/WindowTestSupport.h"
#include "ui/toolkit/NumberText.h"

namespace {

using quelmar::MSG_EDIT_WHEEL;
using quelmar::NOTIFY_EDIT_FOCUS_LOST;
using quelmar::NOTIFY_EDIT_KEYDOWN;
using quelmar::NumberEdit;
using quelmar_test::ClickAt;
using quelmar_test::KeyDown;
using quelmar_test::KeyUp;
using quelmar_test::PressKey;
using quelmar_test::PumpFor;
using quelmar_test::PumpUntil;
using quelmar_test::RecordedMessage;
using quelmar_test::RecordingParent;
using quelmar_test::ShowAndActivate;
using quelmar_test::TurnWheelAt;
using quelmar_test::TypeText;

struct EditDestroyer {
  void operator()(NumberEdit* edit) const { NumberEdit::Destroy(edit); }
};
using EditPtr = std::unique_ptr<NumberEdit, EditDestroyer>;

std::string TextOf(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The edit's own notifications (EN_KILLFOCUS and the like) also arrive as WM_COMMAND
// with control identifier 0; only the high word tells them apart.
std::vector<RecordedMessage> Commands(const RecordingParent& parent, WORD code) {
  std::vector<RecordedMessage> out;
  for (const RecordedMessage& m : parent.Only(WM_COMMAND)) {
    if (HIWORD(m.wParam) == code) out.push_back(m);
  }
  return out;
}

bool IsCommand(const RecordedMessage& m, WORD code) {
  return m.message == WM_COMMAND && HIWORD(m.wParam) == code;
}

class NumberEditTest : public testing::Test {
 protected:
  static constexpr int kWidth = 120;
  static constexpr int kHeight = 24;

  void SetUp() override {
    ASSERT_NE(parent_.hwnd(), nullptr);
    ShowAndActivate(parent_.hwnd());
  }

  EditPtr Make(const char* format, int x = 20, int y = 20, int width = kWidth,
               int height = kHeight) {
    EditPtr edit(NumberEdit::Create(format, parent_.hwnd(), x, y, width, height, Font()));
    EXPECT_NE(edit, nullptr);
    if (edit != nullptr) {
      EXPECT_NE(edit->hwnd, nullptr);
    }
    return edit;
  }

  static HFONT Font() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

  // A real click into the middle of the field; true once the field has the focus.
  [[nodiscard]] static bool ClickInto(const NumberEdit& edit) {
    RECT client;
    GetClientRect(edit.hwnd, &client);
    ClickAt(edit.hwnd, client.right / 2, client.bottom / 2);
    return PumpUntil([&] { return GetFocus() == edit.hwnd; });
  }

  RecordingParent parent_;
};

// ---------------------------------------------------------------------------------
// Values, in the C locale and in a decimal-comma locale that the host process may
// have set: the field writes and reads "." either way.

class NumberEditValues : public NumberEditTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    NumberEditTest::SetUp();
    if (std::strcmp(GetParam(), "C") == 0) return;
    ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr);
    // The C runtime itself now uses the comma, or the test would show nothing.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ASSERT_EQ(std::atof("0.25"), 0.0);
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(NumberEditValues, ShowsTheValueInItsFormatAndReadsItBack) {
  struct Case {
    const char* format;
    double value;
    const char* text;
    double readBack;
  };
  const Case cases[] = {
      {nullptr, 0.5, "0.50", 0.5},
      {"%.0f", 42.7, "43", 43.0},
      {"%.1f", -6.0, "-6.0", -6.0},
      {"%.3f", 0.25, "0.250", 0.25},
      {"%.2f", -300.0, "-300.00", -300.0},
      // Ten characters do not fit with the terminator: the format is cut to nine.
      {"%.1f dB ok", -6.0, "-6.0 dB o", -6.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format != nullptr ? c.format : "null format");
    EditPtr edit = Make(c.format);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(TextOf(edit->hwnd), "");
    edit->SetValue(c.value);
    EXPECT_EQ(TextOf(edit->hwnd), c.text);
    EXPECT_EQ(edit->GetValue(), c.readBack);
  }
}

TEST_P(NumberEditValues, ReadsTheNumberTheTextStartsWith) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {
      {"12abc", 12.0}, {",5", 0.0},    {"", 0.0},       {"-6.0", -6.0},
      {"  7", 7.0},    {"0.25", 0.25}, {"1e3", 1000.0}, {"1,5", 1.0},
  };
  EditPtr edit = Make("%.1f");
  ASSERT_NE(edit, nullptr);
  for (const Case& c : cases) {
    SetWindowTextA(edit->hwnd, c.text);
    EXPECT_EQ(edit->GetValue(), c.value) << '"' << c.text << '"';
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberEditValues, testing::Values("C", "German_Germany.1252"),
                         [](const testing::TestParamInfo<const char*>& locale) {
                           return std::string(std::strcmp(locale.param, "C") == 0
                                                  ? "CLocale"
                                                  : "DecimalCommaLocale");
                         });

// msvcrt's own _vsnprintf_l leaves a cut text unterminated and returns -1; the
// C99 answer comes from our side: the full length, the text cut and terminated, and
// nothing written past the size.
TEST(NumberTextOnWindows, ReturnsTheFullLengthAndTerminatesACutText) {
  struct Case {
    size_t size;
    const char* text;
  };
  // "-12.25" has 6 characters.
  const Case cases[] = {{1, ""}, {2, "-"}, {4, "-12"}, {6, "-12.2"}, {7, "-12.25"}, {20, "-12.25"}};
  for (const Case& c : cases) {
    char buffer[24];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(quelmar::FormatText(buffer, c.size, "%.2f", -12.25), 6) << "size " << c.size;
    EXPECT_STREQ(buffer, c.text) << "size " << c.size;
    for (size_t i = c.size; i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], '#') << "size " << c.size << ", byte " << i;
    }
  }
  EXPECT_EQ(quelmar::FormatText(nullptr, 0, "%.3f", 0.25), 5);
}

// Only the first 99 characters are read: a 1 followed by 119 zeros reads as 1e98.
TEST_F(NumberEditTest, ReadsAtMost99Characters) {
  EditPtr edit = Make("%.1f");
  ASSERT_NE(edit, nullptr);
  const std::string text = "1" + std::string(119, '0');
  SetWindowTextA(edit->hwnd, text.c_str());
  ASSERT_EQ(GetWindowTextLengthA(edit->hwnd), 120);
  EXPECT_DOUBLE_EQ(edit->GetValue(), 1e98);
}

// ---------------------------------------------------------------------------------
// The window and its subclassing.

struct CreationSeen {
  bool seen = false;
  void* param = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HMENU id = nullptr;
  std::string name = "unset";
};
CreationSeen g_creation;

LRESULT CALLBACK WatchEditCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    if (HIWORD(reinterpret_cast<ULONG_PTR>(cs->lpszClass)) != 0 &&
        lstrcmpiA(cs->lpszClass, "EDIT") == 0) {
      g_creation.seen = true;
      g_creation.param = cs->lpCreateParams;
      g_creation.style = static_cast<DWORD>(cs->style);
      g_creation.exStyle = cs->dwExStyle;
      g_creation.id = cs->hMenu;
      g_creation.name = cs->lpszName != nullptr ? cs->lpszName : "";
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(NumberEditTest, CreatesASunkenChildEditCarryingTheRecord) {
  g_creation = CreationSeen{};
  HHOOK hook = SetWindowsHookExA(WH_CBT, WatchEditCreation, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  EditPtr edit = Make("%.1f", 30, 40, 90, 22);
  UnhookWindowsHookEx(hook);
  ASSERT_NE(edit, nullptr);

  ASSERT_TRUE(g_creation.seen);
  EXPECT_EQ(g_creation.param, edit.get());
  EXPECT_EQ(g_creation.style, 0x56000000u);
  EXPECT_EQ(g_creation.exStyle, static_cast<DWORD>(WS_EX_CLIENTEDGE));
  EXPECT_EQ(g_creation.id, nullptr);
  EXPECT_EQ(g_creation.name, "");

  char className[32] = {};
  GetClassNameA(edit->hwnd, className, sizeof className);
  EXPECT_EQ(lstrcmpiA(className, "EDIT"), 0) << className;
  EXPECT_EQ(GetParent(edit->hwnd), parent_.hwnd());
  EXPECT_EQ(GetDlgCtrlID(edit->hwnd), 0);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(edit->hwnd, WM_GETFONT, 0, 0)), Font());
  RECT rect;
  GetWindowRect(edit->hwnd, &rect);
  MapWindowPoints(nullptr, parent_.hwnd(), reinterpret_cast<POINT*>(&rect), 2);
  EXPECT_EQ(rect.left, 30);
  EXPECT_EQ(rect.top, 40);
  EXPECT_EQ(rect.right - rect.left, 90);
  EXPECT_EQ(rect.bottom - rect.top, 22);
}

struct DestructionSeen {
  HWND window = nullptr;
  bool seen = false;
  HANDLE property = nullptr;
  LONG_PTR procedure = 0;
};
DestructionSeen g_destruction;

LRESULT CALLBACK WatchEditDestruction(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_DESTROYWND && reinterpret_cast<HWND>(wParam) == g_destruction.window) {
    g_destruction.seen = true;
    g_destruction.property = GetPropA(g_destruction.window, NumberEdit::kProcProperty);
    g_destruction.procedure = GetWindowLongPtrA(g_destruction.window, GWLP_WNDPROC);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(NumberEditTest, KeepsTheEditProcedureInItsPropertyUntilDestroyed) {
  // The edit class's own procedure, as a plain edit window reports it.
  HWND plain = CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 10, 10, parent_.hwnd(), nullptr,
                               GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(plain, nullptr);
  const LONG_PTR editProc = GetWindowLongPtrA(plain, GWLP_WNDPROC);
  DestroyWindow(plain);

  EditPtr edit = Make("%.1f");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetWindowLongPtrA(edit->hwnd, GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(&NumberEdit::EditSubclassProc));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(GetPropA(edit->hwnd, "AN_WP")), editProc);

  g_destruction = DestructionSeen{edit->hwnd};
  HHOOK hook = SetWindowsHookExA(WH_CBT, WatchEditDestruction, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  edit.reset();
  UnhookWindowsHookEx(hook);
  ASSERT_TRUE(g_destruction.seen);
  EXPECT_EQ(g_destruction.property, nullptr);
  EXPECT_EQ(g_destruction.procedure, editProc);
  EXPECT_FALSE(IsWindow(g_destruction.window));
}

// ---------------------------------------------------------------------------------
// Real input.

// Each key is reported with the field's text as the parent sees it, before the edit
// control acts on the key; the key still reaches the edit control afterwards.
TEST_F(NumberEditTest, ReportsEveryKeyBeforeTheEditHandlesIt) {
  EditPtr edit = Make("%.1f");
  ASSERT_NE(edit, nullptr);
  edit->SetValue(-6.0);
  ASSERT_TRUE(ClickInto(*edit));
  struct Seen {
    WORD key;
    LPARAM from;
    std::string text;
  };
  std::vector<Seen> seen;
  parent_.onMessage = [&](const RecordedMessage& m) {
    if (IsCommand(m, NOTIFY_EDIT_KEYDOWN)) {
      seen.push_back({LOWORD(m.wParam), m.lParam, TextOf(edit->hwnd)});
    }
  };

  PressKey(VK_HOME);
  PressKey(VK_DELETE);  // deletes on the key-down itself
  TypeText("2");
  PressKey(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return seen.size() >= 4; }));
  PumpFor(100);
  parent_.onMessage = nullptr;

  ASSERT_EQ(seen.size(), 4u);
  const WORD keys[] = {VK_HOME, VK_DELETE, '2', VK_RETURN};
  const char* texts[] = {"-6.0", "-6.0", "6.0", "26.0"};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].key, keys[i]) << i;
    EXPECT_EQ(seen[i].from, reinterpret_cast<LPARAM>(edit->hwnd)) << i;
    EXPECT_EQ(seen[i].text, texts[i]) << i;
  }
  EXPECT_EQ(TextOf(edit->hwnd), "26.0");
  EXPECT_EQ(GetFocus(), edit->hwnd);
}

// The panel's Enter: its handler takes the focus, and the focus loss (read by the
// parent as the commit) arrives nested inside the key-down notification, before the
// edit control has seen either the focus change or the key.
TEST_F(NumberEditTest, FocusTakenOnEnterIsReportedInsideTheKeyDown) {
  EditPtr edit = Make("%.1f");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(ClickInto(*edit));
  TypeText("-20");
  ASSERT_TRUE(PumpUntil([&] { return TextOf(edit->hwnd) == "-20"; }));

  const LPARAM self = reinterpret_cast<LPARAM>(edit->hwnd);
  std::vector<std::string> log;
  double committed = 0.0;
  WORD focusTo = 0;
  parent_.onMessage = [&](const RecordedMessage& m) {
    if (m.lParam != self) return;
    if (IsCommand(m, NOTIFY_EDIT_KEYDOWN) && LOWORD(m.wParam) == VK_RETURN) {
      log.push_back("enter");
      SetFocus(parent_.hwnd());
      log.push_back("enter handled");
    } else if (IsCommand(m, NOTIFY_EDIT_FOCUS_LOST)) {
      log.push_back("focus lost");
      committed = edit->GetValue();
      focusTo = LOWORD(m.wParam);
    } else if (IsCommand(m, EN_KILLFOCUS)) {
      log.push_back("edit's own focus loss");
    }
  };
  PressKey(VK_RETURN);
  ASSERT_TRUE(PumpUntil([&] { return log.size() >= 4; }));
  PumpFor(100);
  parent_.onMessage = nullptr;

  const std::vector<std::string> expected = {"enter", "focus lost", "edit's own focus loss",
                                             "enter handled"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(committed, -20.0);
  EXPECT_EQ(focusTo, LOWORD(reinterpret_cast<ULONG_PTR>(parent_.hwnd())));
  EXPECT_EQ(GetFocus(), parent_.hwnd());
  EXPECT_NE(GetCapture(), edit->hwnd);
  EXPECT_EQ(TextOf(edit->hwnd), "-20");
  EXPECT_EQ(Commands(parent_, NOTIFY_EDIT_FOCUS_LOST).size(), 1u);
}

TEST_F(NumberEditTest, DestroyingAFocusedFieldTellsTheParentNothing) {
  EditPtr edit = Make("%.1f");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(ClickInto(*edit));
  const HWND window = edit->hwnd;
  parent_.Clear();
  edit.reset();
  PumpFor(100);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_NE(GetFocus(), window);
  EXPECT_NE(GetCapture(), window);
  EXPECT_TRUE(Commands(parent_, NOTIFY_EDIT_FOCUS_LOST).empty());
}

// One report per wheel message, whatever the distance, with the wParam as it came:
// signed distance in the high word, key flags in the low word.
TEST_F(NumberEditTest, ReportsEachWheelTurnWithItsDistance) {
  EditPtr edit = Make("%.1f");
  ASSERT_NE(edit, nullptr);
  edit->SetValue(1.0);
  ASSERT_TRUE(ClickInto(*edit));
  RECT client;
  GetClientRect(edit->hwnd, &client);
  const int x = client.right / 2;
  const int y = client.bottom / 2;
  auto wheels = [&] { return parent_.Only(MSG_EDIT_WHEEL); };

  TurnWheelAt(edit->hwnd, x, y, WHEEL_DELTA);
  ASSERT_TRUE(PumpUntil([&] { return wheels().size() >= 1; }));
  TurnWheelAt(edit->hwnd, x, y, -WHEEL_DELTA);
  ASSERT_TRUE(PumpUntil([&] { return wheels().size() >= 2; }));
  KeyDown(VK_CONTROL);
  TurnWheelAt(edit->hwnd, x, y, 2 * WHEEL_DELTA);
  ASSERT_TRUE(PumpUntil([&] { return wheels().size() >= 3; }));
  KeyUp(VK_CONTROL);
  PumpFor(100);

  const std::vector<RecordedMessage> seen = wheels();
  ASSERT_EQ(seen.size(), 3u);
  const int distances[] = {WHEEL_DELTA, -WHEEL_DELTA, 2 * WHEEL_DELTA};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(seen[i].wParam), distances[i]) << i;
    EXPECT_EQ(seen[i].lParam, reinterpret_cast<LPARAM>(edit->hwnd)) << i;
  }
  EXPECT_EQ(GET_KEYSTATE_WPARAM(seen[0].wParam) & MK_CONTROL, 0);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(seen[2].wParam) & MK_CONTROL, MK_CONTROL);
  // The field itself does not step: that is the parent's business.
  EXPECT_EQ(TextOf(edit->hwnd), "1.0");
}

// A held key: one report per auto-repeated key-down, and each reaches the edit.
TEST_F(NumberEditTest, ReportsEveryAutoRepeat) {
  EditPtr edit = Make("%.0f");
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(ClickInto(*edit));
  constexpr int kRepeats = 5;
  for (int i = 0; i < kRepeats; ++i) KeyDown('1');
  KeyUp('1');
  ASSERT_TRUE(PumpUntil([&] { return TextOf(edit->hwnd) == "11111"; }));
  PumpFor(100);
  const std::vector<RecordedMessage> keys = Commands(parent_, NOTIFY_EDIT_KEYDOWN);
  ASSERT_EQ(keys.size(), static_cast<size_t>(kRepeats));
  for (const RecordedMessage& m : keys) {
    EXPECT_EQ(LOWORD(m.wParam), '1');
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(edit->hwnd));
  }
}

// Focus that moves without a click (as the panel's SetFocus or a Tab would move it):
// each loss names the low word of the window that takes the focus, and the capture
// follows the focus from field to field and is gone once no field has it.
TEST_F(NumberEditTest, FocusLossNamesTheWindowThatTakesTheFocus) {
  EditPtr first = Make("%.1f", 20, 20);
  EditPtr second = Make("%.1f", 20, 80);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  struct Step {
    HWND from;
    HWND to;
  };
  const Step steps[] = {
      {nullptr, first->hwnd}, {first->hwnd, second->hwnd}, {second->hwnd, parent_.hwnd()}};
  for (const Step& step : steps) {
    parent_.Clear();
    SetFocus(step.to);
    ASSERT_EQ(GetFocus(), step.to);
    const std::vector<RecordedMessage> lost = Commands(parent_, NOTIFY_EDIT_FOCUS_LOST);
    if (step.from == nullptr) {
      EXPECT_TRUE(lost.empty());
    } else {
      ASSERT_EQ(lost.size(), 1u);
      EXPECT_EQ(lost[0].lParam, reinterpret_cast<LPARAM>(step.from));
      EXPECT_EQ(LOWORD(lost[0].wParam), LOWORD(reinterpret_cast<ULONG_PTR>(step.to)));
    }
    EXPECT_EQ(GetCapture(), step.to == parent_.hwnd() ? nullptr : step.to);
  }
}

// The same with real clicks from one field into the other. The edit control captures
// the mouse itself while its button is down and lets go on the button-up, so after a
// click into a field the capture is no longer held and the next click goes where it
// points.
TEST_F(NumberEditTest, ClickIntoAnotherFieldMovesTheFocus) {
  EditPtr first = Make("%.1f", 20, 20);
  EditPtr second = Make("%.1f", 20, 80);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(ClickInto(*first));
  parent_.Clear();
  ASSERT_TRUE(ClickInto(*second));
  const std::vector<RecordedMessage> lost = Commands(parent_, NOTIFY_EDIT_FOCUS_LOST);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].lParam, reinterpret_cast<LPARAM>(first->hwnd));
  EXPECT_EQ(LOWORD(lost[0].wParam), LOWORD(reinterpret_cast<ULONG_PTR>(second->hwnd)));
}

// Focus that arrives without a click (from code, or handed back to the window) keeps
// the capture it takes. A press elsewhere in the parent then ends the capture and
// reaches the window under the pointer, as it would have without the capture.
TEST_F(NumberEditTest, WhileTheCaptureHoldsAPressElsewhereReachesTheWindowUnderThePointer) {
  EditPtr first = Make("%.1f", 20, 20);
  EditPtr second = Make("%.1f", 20, 80);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // Another field takes the focus, and its own capture, which the button-up ends as
  // after any click into a field.
  SetFocus(first->hwnd);
  ASSERT_EQ(GetCapture(), first->hwnd);
  parent_.Clear();
  ClickAt(second->hwnd, kWidth / 2, kHeight / 2);
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == second->hwnd; }));
  PumpFor(100);
  const std::vector<RecordedMessage> lost = Commands(parent_, NOTIFY_EDIT_FOCUS_LOST);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].lParam, reinterpret_cast<LPARAM>(first->hwnd));
  EXPECT_EQ(LOWORD(lost[0].wParam), LOWORD(reinterpret_cast<ULONG_PTR>(second->hwnd)));
  EXPECT_EQ(GetCapture(), nullptr);

  // The parent gets the press, either button, at the point where it was made.
  for (const bool right : {false, true}) {
    SCOPED_TRACE(right ? "right button" : "left button");
    SetFocus(parent_.hwnd());
    SetFocus(second->hwnd);
    ASSERT_EQ(GetCapture(), second->hwnd);
    parent_.Clear();
    constexpr int kX = 250;
    constexpr int kY = 150;
    ClickAt(parent_.hwnd(), kX, kY, right);
    const UINT press = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    ASSERT_TRUE(PumpUntil([&] { return !parent_.Only(press).empty(); }));
    PumpFor(50);
    const std::vector<RecordedMessage> presses = parent_.Only(press);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].lParam, MAKELPARAM(kX, kY));
    EXPECT_EQ(GetCapture(), nullptr);
    // The plain parent does not take the focus on a click: the field keeps it.
    EXPECT_EQ(GetFocus(), second->hwnd);
    EXPECT_TRUE(Commands(parent_, NOTIFY_EDIT_FOCUS_LOST).empty());
  }
}

// A press on the field itself is the edit control's, capture or not; one outside the
// parent's client area (its caption) cannot be handed to a control and only ends the
// capture.
TEST_F(NumberEditTest, APressOnTheFieldOrOutsideTheParentStaysWithTheField) {
  EditPtr edit = Make("%.1f", 20, 20);
  ASSERT_NE(edit, nullptr);
  edit->SetValue(-6.0);
  SendMessageA(edit->hwnd, EM_SETSEL, 0, -1);
  struct Case {
    const char* name;
    HWND window;
    int x;
    int y;
  };
  const Case cases[] = {{"on the field", edit->hwnd, kWidth - 4, kHeight / 2},
                        // Left of the field: had it reached the edit control, the caret
                        // would have gone to the start.
                        {"on the parent's caption", parent_.hwnd(), 5, -10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFocus(parent_.hwnd());
    SetFocus(edit->hwnd);
    ASSERT_EQ(GetCapture(), edit->hwnd);
    parent_.Clear();
    ClickAt(c.window, c.x, c.y);
    PumpFor(100);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(GetFocus(), edit->hwnd);
    EXPECT_TRUE(parent_.Only(WM_LBUTTONDOWN).empty());
    EXPECT_TRUE(parent_.Only(WM_NCLBUTTONDOWN).empty());
    EXPECT_TRUE(Commands(parent_, NOTIFY_EDIT_FOCUS_LOST).empty());
  }
  // Only the click on the field itself reached the edit control: it placed the caret
  // at the end, where it pressed, and the whole selection is gone.
  DWORD from = 0;
  DWORD to = 0;
  SendMessageA(edit->hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
               reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 4u);
  EXPECT_EQ(to, 4u);
}

// Without automatic scrolling the field takes only the characters that fit into its
// formatting rectangle; the rest are refused, and a wide field takes them all.
TEST_F(NumberEditTest, TypingStopsAtTheRightEdge) {
  const char* typed = "12345678901234567890";
  const int typedLength = static_cast<int>(std::strlen(typed));
  EditPtr narrow = Make("%.0f", 20, 20, 50, kHeight);
  EditPtr wide = Make("%.0f", 20, 80, 300, kHeight);
  ASSERT_NE(narrow, nullptr);
  ASSERT_NE(wide, nullptr);
  for (NumberEdit* edit : {narrow.get(), wide.get()}) {
    ASSERT_TRUE(ClickInto(*edit));
    TypeText(typed);
    PumpFor(100);
  }
  EXPECT_EQ(TextOf(wide->hwnd), typed);

  const std::string kept = TextOf(narrow->hwnd);
  ASSERT_GT(kept.size(), 0u);
  ASSERT_LT(static_cast<int>(kept.size()), typedLength);
  EXPECT_EQ(kept, std::string(typed, kept.size()));
  RECT format;
  SendMessageA(narrow->hwnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  HDC dc = GetDC(narrow->hwnd);
  HGDIOBJ old = SelectObject(dc, Font());
  const std::string oneMore(typed, kept.size() + 1);
  SIZE keptSize;
  SIZE oneMoreSize;
  GetTextExtentPoint32A(dc, kept.c_str(), static_cast<int>(kept.size()), &keptSize);
  GetTextExtentPoint32A(dc, oneMore.c_str(), static_cast<int>(oneMore.size()), &oneMoreSize);
  SelectObject(dc, old);
  ReleaseDC(narrow->hwnd, dc);
  EXPECT_LE(keptSize.cx, format.right - format.left);
  EXPECT_GT(oneMoreSize.cx, format.right - format.left);
}

// The field knows whether the user has typed over what SetValue last wrote; typing the
// same text again, or a text it wrote itself, is no change.
TEST_F(NumberEditTest, TellsWhetherTheTextDiffersFromWhatItLastWrote) {
  EditPtr edit = Make("%.3f");
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(edit->TextChanged());  // nothing written, nothing typed
  ASSERT_TRUE(ClickInto(*edit));
  struct Step {
    double written;     // NaN: nothing written at this step
    const char* typed;  // null: nothing typed
    const char* text;
    bool changed;
  };
  const double none = std::numeric_limits<double>::quiet_NaN();
  const Step steps[] = {
      {0.8563, nullptr, "0.856", false},
      {none, "0.856", "0.856", false},
      {none, "0.85", "0.85", true},
      {none, "0.856", "0.856", false},
      {none, "0.8560", "0.8560", true},
      {1024.0 / 44100.0, nullptr, "0.023", false},
      {none, "", "", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.text);
    if (!std::isnan(s.written)) edit->SetValue(s.written);
    if (s.typed != nullptr) {
      PressKey(VK_HOME);
      KeyDown(VK_SHIFT);
      PressKey(VK_END);
      KeyUp(VK_SHIFT);
      if (*s.typed == '\0') {
        PressKey(VK_DELETE);
      } else {
        TypeText(s.typed);
      }
    }
    ASSERT_TRUE(PumpUntil([&] { return TextOf(edit->hwnd) == s.text; })) << TextOf(edit->hwnd);
    EXPECT_EQ(edit->TextChanged(), s.changed);
  }
}

}  // namespace
