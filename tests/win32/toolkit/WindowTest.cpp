// The base both window classes share, under Wine: each class counted on its own and
// unregistered by its own last instance, whatever the other class holds, and a class
// told by its name rather than by where the name is stored.
#include "ui/toolkit/Window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/WindowTestSupport.h"
#include "ui/toolkit/BaseWnd.h"
#include "ui/toolkit/TextLineWndGDIP.h"

namespace {

using quelmar::BaseWnd;
using quelmar::TextLineWndGDIP;
using quelmar::Window;

// The panel's background, as GDI and as GDI+ write it.
constexpr COLORREF kBack = RGB(40, 40, 40);
constexpr uint32_t kBackArgb = 0xFF282828;

bool Registered(const char* className) {
  WNDCLASSA found = {};
  return GetClassInfoA(GetModuleHandleA(nullptr), className, &found) != FALSE;
}

// The panel's two classes as the panel holds them: one popup and its text lines.
struct Group {
  std::unique_ptr<BaseWnd> popup;
  std::vector<std::unique_ptr<TextLineWndGDIP>> lines;
};

std::unique_ptr<TextLineWndGDIP> MakeLine(HWND parent, int y) {
  return std::make_unique<TextLineWndGDIP>(parent, 20, 10, y, 50, y + 14, kBackArgb, "0.0",
                                           Gdiplus::StringAlignmentCenter, 0xDCFFFFFF);
}

TEST(WindowClassTest, EachClassIsCountedAndUnregisteredOnItsOwn) {
  struct Case {
    const char* name;
    bool linesFirst;
  };
  for (const Case& c : {Case{"lines go first", true}, Case{"the popup goes first", false}}) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(Registered(BaseWnd::kClassName));
    ASSERT_FALSE(Registered(TextLineWndGDIP::kClassName));
    // The lines live in a window of their own, so that either class can go first.
    quelmar_test::RecordingParent parent;
    Group group;
    group.popup = std::make_unique<BaseWnd>(kBack, nullptr, 600, 100, 914, 520);
    for (int y : {10, 30, 50}) group.lines.push_back(MakeLine(parent.hwnd(), y));
    EXPECT_EQ(BaseWnd::windowCount(), 1);
    EXPECT_EQ(TextLineWndGDIP::lineCount(), 3);
    EXPECT_EQ(Window::InstanceCount(BaseWnd::kClassName), 1);
    EXPECT_EQ(Window::InstanceCount(TextLineWndGDIP::kClassName), 3);

    const HWND popup = group.popup->hwnd();
    const HWND line = group.lines.back()->hwnd();
    if (c.linesFirst) {
      group.lines.clear();
      EXPECT_EQ(TextLineWndGDIP::lineCount(), 0);
      EXPECT_FALSE(Registered(TextLineWndGDIP::kClassName));
      EXPECT_FALSE(IsWindow(line));
      // The popup keeps its class, its count and a window that still answers.
      EXPECT_EQ(BaseWnd::windowCount(), 1);
      EXPECT_TRUE(Registered(BaseWnd::kClassName));
      EXPECT_EQ(SendMessageA(popup, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
      // A new line registers its class again beside it.
      group.lines.push_back(MakeLine(parent.hwnd(), 70));
      EXPECT_TRUE(Registered(TextLineWndGDIP::kClassName));
      EXPECT_EQ(TextLineWndGDIP::lineCount(), 1);
    } else {
      group.popup.reset();
      EXPECT_EQ(BaseWnd::windowCount(), 0);
      EXPECT_FALSE(Registered(BaseWnd::kClassName));
      EXPECT_FALSE(IsWindow(popup));
      EXPECT_EQ(TextLineWndGDIP::lineCount(), 3);
      EXPECT_TRUE(Registered(TextLineWndGDIP::kClassName));
      // The lines still draw: a longer text reaches the back buffer wider.
      TextLineWndGDIP& last = *group.lines.back();
      const RECT area = {0, 0, 40, 14};
      const quelmar_test::InkBox before = quelmar_test::InkIn(last.memDc(), area, kBack);
      last.SetText(quelmar::Repaint::kNow, "-48.0");
      const quelmar_test::InkBox after = quelmar_test::InkIn(last.memDc(), area, kBack);
      ASSERT_FALSE(before.empty());
      EXPECT_GT(after.right - after.left, before.right - before.left + 4);
    }
    group.lines.clear();
    group.popup.reset();
    EXPECT_EQ(BaseWnd::windowCount(), 0);
    EXPECT_EQ(TextLineWndGDIP::lineCount(), 0);
    EXPECT_FALSE(Registered(BaseWnd::kClassName));
    EXPECT_FALSE(Registered(TextLineWndGDIP::kClassName));
  }
}

// The least a class needs: a name, and a window opened from its constructor.
class PlainWindow : public Window {
 public:
  PlainWindow(const char* className, HWND parent) {
    Open({className, 0}, WS_CHILD | WS_VISIBLE, parent, 0, 0, 30, 20);
  }
};

TEST(WindowClassTest, AClassIsToldByItsNameNotByWhereTheNameIsKept) {
  quelmar_test::RecordingParent parent;
  // The same name from two places, and a second class.
  const std::string copy = "QuelmarWindowTestA";
  std::vector<std::unique_ptr<PlainWindow>> windows;
  windows.push_back(std::make_unique<PlainWindow>("QuelmarWindowTestA", parent.hwnd()));
  windows.push_back(std::make_unique<PlainWindow>(copy.c_str(), parent.hwnd()));
  windows.push_back(std::make_unique<PlainWindow>("QuelmarWindowTestB", parent.hwnd()));
  for (const auto& w : windows) {
    ASSERT_NE(w->hwnd(), nullptr);
    EXPECT_NE(w->memDc(), nullptr);
  }
  EXPECT_EQ(Window::InstanceCount("QuelmarWindowTestA"), 2);
  EXPECT_EQ(Window::InstanceCount(copy.c_str()), 2);
  EXPECT_EQ(Window::InstanceCount("QuelmarWindowTestB"), 1);
  EXPECT_EQ(Window::InstanceCount("QuelmarWindowTestC"), 0);

  // The instance that registered A goes first; the one that found it keeps it.
  windows.erase(windows.begin());
  EXPECT_EQ(Window::InstanceCount(copy.c_str()), 1);
  EXPECT_TRUE(Registered("QuelmarWindowTestA"));
  windows.erase(windows.begin());
  EXPECT_EQ(Window::InstanceCount("QuelmarWindowTestA"), 0);
  EXPECT_FALSE(Registered("QuelmarWindowTestA"));
  EXPECT_TRUE(Registered("QuelmarWindowTestB"));
  windows.clear();
  EXPECT_FALSE(Registered("QuelmarWindowTestB"));
}

}  // namespace
