// The toolkit's controls give back every GDI and GDI+ object they make: hundreds of
// them made and destroyed leave the program's object count where it was.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/GdiObjectCounter.h"
#include "support/WindowTestSupport.h"
#include "ui/toolkit/NumberEdit.h"
#include "ui/toolkit/TextLineWndGDIP.h"

namespace {

using quelmar::NumberEdit;
using quelmar::TextLineWndGDIP;
using quelmar_test::GdiObjectCounter;
using quelmar_test::PumpMessages;

namespace gp = Gdiplus::DllExports;

// What a text line owns while it lives: its memory device context with the back-buffer
// bitmap, and its font, string format and two brushes.
constexpr int kGdiPerLine = 2;
constexpr int kGdiplusPerLine = 4;

constexpr int kRounds = 20;
constexpr int kPerRound = 25;  // about a panel's worth alive at once

class ToolkitLeakTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(parent.hwnd(), nullptr);
    quelmar_test::ShowAndActivate(parent.hwnd());
  }
  quelmar_test::RecordingParent parent{400, 450};
};

// Made and deleted in functions of their own, which fetch the import entry at each
// call: within one function the compiler may keep it from before the counter existed.
[[gnu::noinline]] HBRUSH MakeBrush(COLORREF colour) { return CreateSolidBrush(colour); }
[[gnu::noinline]] void Delete(HGDIOBJ object) { DeleteObject(object); }
[[gnu::noinline]] Gdiplus::GpSolidFill* MakeFill(Gdiplus::ARGB colour) {
  Gdiplus::GpSolidFill* fill = nullptr;
  return gp::GdipCreateSolidFill(colour, &fill) == Gdiplus::Ok ? fill : nullptr;
}
[[gnu::noinline]] void DeleteFill(Gdiplus::GpSolidFill* fill) { gp::GdipDeleteBrush(fill); }

TEST(GdiObjectCounterTest, SeesObjectsThatAreNotDeletedAndIgnoresUnknownOnes) {
  const HBRUSH before = MakeBrush(RGB(1, 2, 3));
  GdiObjectCounter counter;
  ASSERT_TRUE(counter.hooked("CreateSolidBrush"));
  ASSERT_TRUE(counter.hooked("GdipCreateSolidFill"));

  const HBRUSH brush = MakeBrush(RGB(4, 5, 6));
  EXPECT_EQ(counter.liveGdi(), 1);
  Gdiplus::GpSolidFill* fill = MakeFill(0xFF102030);
  ASSERT_NE(fill, nullptr);
  EXPECT_EQ(counter.liveGdiplus(), 1);

  // Objects the counter never saw being made, and things that are no objects.
  Delete(before);
  Delete(GetStockObject(BLACK_BRUSH));
  Delete(nullptr);
  EXPECT_EQ(counter.liveGdi(), 1);
  EXPECT_EQ(counter.calls("DeleteObject"), 3);

  Delete(brush);
  DeleteFill(fill);
  EXPECT_EQ(counter.liveGdi(), 0);
  EXPECT_EQ(counter.liveGdiplus(), 0);
}

TEST(GdiObjectCounterTest, PutsTheRealFunctionsBack) {
  const void* real =
      reinterpret_cast<const void*>(GetProcAddress(GetModuleHandleA("gdi32.dll"), "DeleteObject"));
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(quelmar_test::ImportEntry("gdi32.dll", "DeleteObject"), real);
  {
    GdiObjectCounter counter;
    EXPECT_NE(quelmar_test::ImportEntry("gdi32.dll", "DeleteObject"), real);
  }
  EXPECT_EQ(quelmar_test::ImportEntry("gdi32.dll", "DeleteObject"), real);
}

TEST_F(ToolkitLeakTest, TextLinesGiveBackEverythingTheyMake) {
  GdiObjectCounter counter;
  for (const char* function :
       {"CreateCompatibleDC", "CreateCompatibleBitmap", "DeleteObject", "DeleteDC",
        "GdipCreateFromHDC", "GdipDeleteGraphics", "GdipCreateSolidFill", "GdipDeleteBrush",
        "GdipCreateFont", "GdipDeleteFont", "GdipCreateFontFamilyFromName",
        "GdipGetGenericFontFamilySansSerif", "GdipDeleteFontFamily", "GdipCreateStringFormat",
        "GdipDeleteStringFormat"}) {
    ASSERT_TRUE(counter.hooked(function)) << function;
  }

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::unique_ptr<TextLineWndGDIP>> lines;
    for (int i = 0; i < kPerRound; ++i) {
      // Every kind of line the panel has: captions, centred readouts, a null text and
      // the empty rectangle of a line that is never shown.
      const int y = 15 + 16 * i;
      const bool empty = i == 10;
      auto line = std::make_unique<TextLineWndGDIP>(
          parent.hwnd(), i % 2 == 0 ? 56 : 20, 125, y, empty ? 125 : 181, empty ? y : y + 14,
          0xFF282828, i == 3 ? nullptr : "Max Level",
          i % 2 == 0 ? Gdiplus::StringAlignmentFar : Gdiplus::StringAlignmentCenter, 0xDCFFFFFF);
      line->textRenderingHint = Gdiplus::TextRenderingHintAntiAlias;
      line->Draw(quelmar::Repaint::kNow);
      line->SetText(quelmar::Repaint::kNow, "%.1f", -6.0 * i);
      line->SetText(quelmar::Repaint::kLater, "%1023d", i);  // refused, drawn all the same
      if (i % 5 == 0) line->SetTextColour(0xDCB6B6B7);
      if (i % 7 == 0) MoveWindow(line->hwnd(), 125, y, 70, 16, TRUE);
      lines.push_back(std::move(line));
    }
    PumpMessages();
    ASSERT_EQ(counter.liveGdi(), kPerRound * kGdiPerLine);
    ASSERT_EQ(counter.liveGdiplus(), kPerRound * kGdiplusPerLine);
    lines.clear();
    PumpMessages();
    ASSERT_EQ(counter.liveGdi(), 0);
    ASSERT_EQ(counter.liveGdiplus(), 0);
  }
  EXPECT_EQ(TextLineWndGDIP::lineCount(), 0);
  // The drawing went through the counted functions: a graphics object per drawing.
  const int graphics = counter.calls("GdipCreateFromHDC");
  EXPECT_GE(graphics, kRounds * kPerRound * 4);
  EXPECT_EQ(counter.calls("GdipDeleteGraphics"), graphics);
}

TEST_F(ToolkitLeakTest, NumberEditsGiveBackEverythingTheyMake) {
  // The panel's font belongs to the panel, not to the edits.
  const HFONT font =
      CreateFontA(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, PROOF_QUALITY, 0, "Palatino");
  GdiObjectCounter counter;
  ASSERT_TRUE(counter.hooked("DeleteObject"));
  const char* formats[] = {"%.1f", "%.3f", "%.0f", "%.2f", nullptr};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    std::vector<NumberEdit*> edits;
    for (int i = 0; i < kPerRound; ++i) {
      NumberEdit* edit =
          NumberEdit::Create(formats[i % 5], parent.hwnd(), 237, 15 + 16 * i, 56, 20, font);
      ASSERT_NE(edit, nullptr);
      edit->SetValue(-6.0 * i);
      edits.push_back(edit);
    }
    SetFocus(edits.back()->hwnd);
    PumpMessages();
    for (NumberEdit* edit : edits) NumberEdit::Destroy(edit);
    PumpMessages();
    ASSERT_EQ(counter.liveGdi(), 0);
    ASSERT_EQ(counter.liveGdiplus(), 0);
  }
  DeleteObject(font);
}

}  // namespace
