/*
 * Tests a one-line text control that draws with GDI+ into a back buffer and posts notifications to
 * its parent window. The drawing tests make a control through the fixture, read pixels from its
 * memory DC and check them against ink boxes, blended colours or a reference that GDI+ draws into
 * a separate bitmap. The input tests click, move, press or send messages at the control, pump the
 * queue and look at what the parent recorded. One recording parent serves the whole suite, so
 * SetUp clears its record, and tests that count messages often clear it again just before the
 * input. Controls are counted across the process, so each test has to let its own go before the
 * next one starts.
 */
#include "ui/toolkit/TextLineWndGDIP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/WindowTestSupport.h"

namespace {

using quelmar::Repaint;
using quelmar::TextLineWndGDIP;
using quelmar_test::InkBox;
using quelmar_test::InkIn;
using quelmar_test::PixelAt;
using quelmar_test::PumpFor;
using quelmar_test::PumpMessages;
using quelmar_test::PumpUntil;

// The panel's colours: background RGB 40, 40, 40 and white at alpha 220.
constexpr uint32_t kBack = 0xFF282828;
constexpr uint32_t kCaption = 0xDCFFFFFF;
constexpr uint32_t kDimCaption = 0xDCB6B6B7;
constexpr Gdiplus::StringAlignment kNear = Gdiplus::StringAlignmentNear;
constexpr Gdiplus::StringAlignment kCentre = Gdiplus::StringAlignmentCenter;
constexpr Gdiplus::StringAlignment kFar = Gdiplus::StringAlignmentFar;
// The panel's hint and the line's default.
constexpr Gdiplus::TextRenderingHint kAntiAlias = Gdiplus::TextRenderingHintAntiAlias;
constexpr Gdiplus::TextRenderingHint kGridFit = Gdiplus::TextRenderingHintAntiAliasGridFit;
// GDI+ pads a line by 1/6 em on each side: in pixels for the 8-point font at 96 dpi.
constexpr double kPadding = 8.0 * 96.0 / 72.0 / 6.0;

// Drops the alpha byte and leaves red in the high byte: 0xFF0080FF becomes 0x0080FF. This is the
// order PixelAt yields, not that of the RGB() macro, so the two kinds must not be compared with
// each other.
COLORREF Rgb(uint32_t argb) { return argb & 0x00FFFFFF; }

// A text colour as it shows over an opaque background, as 0x00RRGGBB.
COLORREF Blend(uint32_t argb, uint32_t back) {
  // Each channel is mixed in integers, and the 127 rounds to the nearest value. For kCaption over
  // kBack the alpha is 220, so a channel is (40 * 35 + 255 * 220 + 127) / 255 = 57627 / 255 = 225.
  // For kDimCaption it comes to 163.
  const unsigned a = argb >> 24;
  COLORREF out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned t = (argb >> shift) & 0xFF;
    const unsigned b = (back >> shift) & 0xFF;
    out |= ((b * (255 - a) + t * a + 127) / 255) << shift;
  }
  return out;
}

int Channel(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Compares channel by channel, so a difference in one cannot be made up by another. The tolerance
// is inclusive: with 2, a channel of 223 matches 225 and 222 does not.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
  }
  return true;
}

// A rectangle at the origin whose right and bottom edges are exclusive, which the loops over
// pixels rely on.
RECT Area(int width, int height) { return {0, 0, width, height}; }

// The brightest pixel of an area (largest sum of channels), as 0x00RRGGBB.
COLORREF Brightest(HDC dc, const RECT& area) {
  COLORREF best = 0;
  // Starting below zero lets even a black pixel be taken. On a tie the first pixel in row order
  // stays, and an empty area gives black.
  int bestSum = -1;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      const COLORREF c = PixelAt(dc, x, y);
      const int sum = Channel(c, 0) + Channel(c, 8) + Channel(c, 16);
      if (sum > bestSum) {
        bestSum = sum;
        best = c;
      }
    }
  }
  return best;
}

// Lists the pixels row by row without recording the width, so two results can be compared pixel
// for pixel only when their areas have the same size.
std::vector<COLORREF> Pixels(HDC dc, const RECT& area) {
  std::vector<COLORREF> out;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) out.push_back(PixelAt(dc, x, y));
  }
  return out;
}

// Measures the bitmap that is selected into the DC at the moment of the call. The zeroed structure
// makes a failed query come out as 0 by 0, which the size checks then reject.
SIZE BitmapSize(HDC dc) {
  BITMAP bitmap = {};
  GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof bitmap, &bitmap);
  return {bitmap.bmWidth, bitmap.bmHeight};
}

// What GDI+ draws by itself for a text in the control's font: "Palatino" at 8 points,
// or the generic sans-serif family where Palatino is missing. The text is laid out in
// the control's own width, where the panel's anchors (0, the middle, the right edge)
// place it.
std::vector<COLORREF> ReferencePixels(const wchar_t* text, int width, int height,
                                      Gdiplus::StringAlignment alignment, uint32_t colour,
                                      Gdiplus::TextRenderingHint hint) {
  const HDC screen = GetDC(nullptr);
  const HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made from the screen DC because a new memory DC holds a monochrome bitmap, and
  // one compatible with that would have no colours.
  const HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  {
    // The GDI+ objects live in a block of their own, so the Graphics is gone before the pixels are
    // read through GDI and before the bitmap is taken out of the DC.
    Gdiplus::Graphics graphics(dc);
    Gdiplus::SolidBrush back{Gdiplus::Color(kBack)};
    Gdiplus::SolidBrush ink{Gdiplus::Color(colour)};
    // The background has to be laid down first: a new bitmap has no defined contents, and
    // translucent ink blends with whatever is already there.
    graphics.FillRectangle(&back, 0, 0, width, height);
    graphics.SetTextRenderingHint(hint);
    Gdiplus::FontFamily palatino(L"Palatino");
    const Gdiplus::FontFamily* family =
        palatino.IsAvailable() ? &palatino : Gdiplus::FontFamily::GenericSansSerif();
    Gdiplus::Font font(family, 8.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    Gdiplus::StringFormat format(0, LANG_NEUTRAL);
    format.SetAlignment(alignment);
    // The length of -1 means the text ends at its null. The layout height of 0 sets no lower
    // bound, while the width fixes the anchors: with 117, near text hangs at 0, centred text at
    // 58.5 and far text at 117.
    graphics.DrawString(text, -1, &font,
                        Gdiplus::RectF(0.0f, 0.0f, static_cast<Gdiplus::REAL>(width), 0.0f),
                        &format, &ink);
  }
  std::vector<COLORREF> out = Pixels(dc, Area(width, height));
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back in first.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return out;
}

std::vector<UINT> Notifications(const quelmar_test::RecordingParent& parent) {
  std::vector<UINT> out;
  for (const quelmar_test::RecordedMessage& m : parent.messages()) {
    // Relies on the notification numbers lying between these two ends. The order of arrival is
    // kept, so callers can compare whole sequences.
    if (m.message >= quelmar::MSG_TEXT_CLICKED && m.message <= quelmar::MSG_TEXT_EXIT) {
      out.push_back(m.message);
    }
  }
  return out;
}

// One parent for all: Wine on a display without a window manager waits two seconds
// for every shown captioned window that is destroyed.
class TextLineTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { shared_ = new quelmar_test::RecordingParent(400, 300); }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }
  void SetUp() override {
    // A fatal assertion here also keeps the test body from running, so the tests need not check
    // the parent again.
    ASSERT_NE(parent.hwnd(), nullptr);
    quelmar_test::ShowAndActivate(parent.hwnd());
    SetFocus(parent.hwnd());
    PumpMessages();
    // Cleared last, after the queue is drained, so that messages caused by showing, activating and
    // focusing the parent do not count in the test.
    parent.Clear();
  }

  // The anchor textX is measured inside the control, while x and y are in the parent's client
  // area. The constructor wants edges instead of a size: Line(28, 125, 18, 56, 14, ...) passes
  // right 181 and bottom 32.
  std::unique_ptr<TextLineWndGDIP> Line(int textX, int x, int y, int width, int height,
                                        const char* text, Gdiplus::StringAlignment alignment,
                                        uint32_t colour = kCaption, uint32_t back = kBack) {
    auto line = std::make_unique<TextLineWndGDIP>(parent.hwnd(), textX, x, y, x + width, y + height,
                                                  back, text, alignment, colour);
    // Lets the messages that making the window left in the queue run before the caller looks at
    // pixels or at the parent's record.
    PumpMessages();
    return line;
  }

  // The panel's readout: 40 by 14, centred text.
  std::unique_ptr<TextLineWndGDIP> Readout(const char* text) {
    return Line(20, 20, 20, 40, 14, text, kCentre);
  }

  // Counts what has been recorded since the last Clear. Posted messages show up here only after
  // the queue has been pumped.
  size_t Count(UINT message) const { return parent.Only(message).size(); }

  static quelmar_test::RecordingParent* shared_;
  // Bound when the fixture object of a test is constructed, which comes after SetUpTestSuite, so
  // shared_ already points at the parent.
  quelmar_test::RecordingParent& parent = *shared_;
};

quelmar_test::RecordingParent* TextLineTest::shared_ = nullptr;

// --- Drawing into the back buffer -------------------------------------------------

TEST_F(TextLineTest, NullTextShowsOnlyTheBackgroundOverTheWholeControl) {
  // The second colour has three different channels, so a mix-up of red and blue would show, which
  // the grey kBack cannot reveal.
  for (const uint32_t back : {kBack, 0xFF0080FFu}) {
    auto line = Line(20, 10, 10, 40, 14, nullptr, kCentre, kCaption, back);
    EXPECT_STREQ(line->text(), "");
    const SIZE size = BitmapSize(line->memDc());
    EXPECT_EQ(size.cx, 40);
    EXPECT_EQ(size.cy, 14);
    for (const COLORREF c : Pixels(line->memDc(), Area(40, 14))) {
      ASSERT_EQ(c, Rgb(back)) << std::hex << back;
    }
  }
}

TEST_F(TextLineTest, InkSitsWhereTheAnchorAndTheAlignmentPutIt) {
  // With the padding, near text starts a little after its anchor and far text ends a
  // little before it, never on or past it.
  struct Case {
    const char* text;
    Gdiplus::StringAlignment alignment;
    int textX;
  };
  const Case cases[] = {
      {"Peak", kNear, 0}, {"Peak", kNear, 30},      {"-48.0", kCentre, 20},
      {"0", kCentre, 60}, {"Max Level", kFar, 117}, {"Win Length [s]", kFar, 90},
      {"RMS", kFar, 56},  {"Clip", kCentre, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " alignment " << c.alignment << " at " << c.textX);
    auto line = Line(c.textX, 0, 40, 120, 14, c.text, c.alignment);
    // Ink is whatever differs from the background, and the edges of the box are inclusive: the
    // last column of a 120-pixel control is 119.
    const InkBox ink = InkIn(line->memDc(), Area(120, 14), Rgb(kBack));
    ASSERT_FALSE(ink.empty());
    switch (c.alignment) {
      case kNear:
        EXPECT_GE(ink.left, c.textX);
        // The padding is 8 * 96 / 72 / 6, about 1.8 pixels. The limit of 4 leaves room for the
        // blank margin inside the first letter itself.
        EXPECT_LE(ink.left, c.textX + 4);
        break;
      case kCentre:
        EXPECT_NEAR(ink.middle(), c.textX, 2.0);
        break;
      default:
        // Strictly less, because right is the last inked column: with the anchor at 117 it has to
        // fall within 113 to 116.
        EXPECT_LT(ink.right, c.textX);
        EXPECT_GE(ink.right, c.textX - 4);
        break;
    }
    // The anchor is the top of the line, and a line fits the panel's 14 pixels.
    EXPECT_GE(ink.top, 0);
    EXPECT_LE(ink.top, 4);
    EXPECT_LE(ink.bottom, 13);
  }
}

TEST_F(TextLineTest, AlignmentsMoveTheSameInkByItsWidth) {
  // Indexed by the alignment value itself: GDI+ numbers near, centre and far as 0, 1 and 2.
  InkBox ink[3];
  for (const Gdiplus::StringAlignment alignment : {kNear, kCentre, kFar}) {
    auto line = Line(60, 0, 40, 120, 14, "-12.0", alignment);
    ink[alignment] = InkIn(line->memDc(), Area(120, 14), Rgb(kBack));
    ASSERT_FALSE(ink[alignment].empty());
  }
  // Last column minus first, so one less than the number of inked columns; the final check adds
  // the 1 back. Ink from column 62 to 80 gives 18, and the expected shift from near to far is 19 +
  // 2 * 1.78, about 22.6 pixels.
  const int width = ink[kNear].right - ink[kNear].left;
  EXPECT_NEAR(ink[kCentre].right - ink[kCentre].left, width, 1);
  EXPECT_NEAR(ink[kFar].right - ink[kFar].left, width, 1);
  EXPECT_NEAR(ink[kNear].left - ink[kCentre].left, ink[kCentre].left - ink[kFar].left, 1);
  // From near to far the text moves by its width and the padding on both of its sides.
  EXPECT_NEAR(ink[kNear].left - ink[kFar].left, width + 1 + 2 * kPadding, 1.5);
}

TEST_F(TextLineTest, InkIsTheTextColourOverTheBackground) {
  struct Case {
    uint32_t colour;
    uint32_t back;
  };
  // Translucent and opaque colours: Wine draws them along different paths.
  const Case cases[] = {
      {kCaption, kBack},
      {kDimCaption, kBack},
      {0xFFFFFF00, 0xFF000080},
      {0xFF202020, 0xFFF0F0F0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colour << " on " << c.back);
    auto line = Line(0, 0, 40, 120, 14, "Win Length [s]", kNear, c.colour, c.back);
    // The colour of a pixel that a letter covers completely. For opaque text it equals the text
    // colour; for alpha 220 some background still shows through.
    const COLORREF full = Blend(c.colour, c.back);
    const RECT area = Area(120, 14);
    bool fullyInked = false;
    for (const COLORREF p : Pixels(line->memDc(), area)) {
      // Letter edges are only partly covered, so it is enough that one pixel of the whole area
      // reaches the full colour.
      fullyInked = fullyInked || Near(p, full, 2);
      // Every pixel lies between the background and the text colour.
      for (int shift = 0; shift < 24; shift += 8) {
        // The bounds are sorted per channel because the text may be darker than its background:
        // 0x20 on 0xF0 allows 32 to 240, widened by 2 on both sides for rounding.
        const int lo = std::min(Channel(full, shift), Channel(Rgb(c.back), shift));
        const int hi = std::max(Channel(full, shift), Channel(Rgb(c.back), shift));
        ASSERT_GE(Channel(p, shift), lo - 2) << std::hex << p;
        ASSERT_LE(Channel(p, shift), hi + 2) << std::hex << p;
      }
    }
    EXPECT_TRUE(fullyInked) << "no pixel of the text colour " << std::hex << full;
  }
}

TEST_F(TextLineTest, DrawsAsGdiPlusDoesWithTheEightPointFont) {
  struct Case {
    const char* text;
    const wchar_t* wide;
    int width;
    int textX;
    Gdiplus::StringAlignment alignment;
    Gdiplus::TextRenderingHint hint;
  };
  const Case cases[] = {
      {"Win Length [s]", L"Win Length [s]", 117, 117, kFar, kAntiAlias},
      {"-48.0", L"-48.0", 40, 20, kCentre, kAntiAlias},
      {"Peak", L"Peak", 56, 0, kNear, kGridFit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto line = Line(c.textX, 0, 40, c.width, 14, c.text, c.alignment);
    // The line was already drawn when it was made, so the new hint reaches the buffer only through
    // another Draw.
    line->textRenderingHint = c.hint;
    line->Draw(Repaint::kNow);
    // Demands exact equality, so the anchors in the table have to match the reference's layout:
    // 117 of 117 for far, 20 of 40 for centred and 0 for near.
    EXPECT_EQ(Pixels(line->memDc(), Area(c.width, 14)),
              ReferencePixels(c.wide, c.width, 14, c.alignment, kCaption, c.hint));
  }
}

TEST_F(TextLineTest, FarTextAtTheControlWidthEndsAtTheRightEdgeWithNothingCut) {
  // The panel's captions in their slots, with the hint the panel sets and the default.
  struct Case {
    const char* text;
    int width;
    Gdiplus::TextRenderingHint hint;
  };
  const Case cases[] = {
      {"Win Length [s]", 117, kGridFit},
      {"Win Length [s]", 117, kAntiAlias},
      {"Clip Max Count", 117, kAntiAlias},
      {"Max Level", 117, kAntiAlias},
      {"Alarm Level", 117, kAntiAlias},
      {"Warning Level", 117, kAntiAlias},
      {"Min Level", 117, kAntiAlias},
      {"Max Style", 56, kAntiAlias},
      {"Rise", 56, kAntiAlias},
      {"Fall", 56, kAntiAlias},
      {"Fall", 56, kGridFit},
      {"Type", 56, kAntiAlias},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.width << " hint " << c.hint);
    // The same text and anchor in a wider control shows all of the ink, wherever it falls.
    auto wide = Line(c.width, 0, 40, c.width + 20, 14, c.text, kFar);
    // Placed at y 60, below the wide control that covers rows 40 to 53, so the two windows do not
    // overlap in the parent.
    auto line = Line(c.width, 0, 60, c.width, 14, c.text, kFar);
    for (TextLineWndGDIP* l : {wide.get(), line.get()}) {
      l->textRenderingHint = c.hint;
      l->Draw(Repaint::kNow);
    }
    const InkBox ink = InkIn(wide->memDc(), Area(c.width + 20, 14), Rgb(kBack));
    ASSERT_FALSE(ink.empty());
    // The last letter ends close to the anchor, and nothing lies on or past it ...
    EXPECT_LT(ink.right, c.width);
    EXPECT_GE(ink.right, c.width - 4);
    // ... so a control as wide as its anchor shows all of it.
    EXPECT_EQ(Pixels(line->memDc(), Area(c.width, 14)), Pixels(wide->memDc(), Area(c.width, 14)));
  }
}

TEST_F(TextLineTest, TextLongerThanTheControlIsCutNotWrapped) {
  // The control is 40 pixels tall, enough for a second line. Ink that ends by row 13 therefore
  // shows that the text did not wrap.
  auto line = Line(0, 10, 10, 40, 40, "Win Length [s] Clip Max Count", kNear);
  const InkBox ink = InkIn(line->memDc(), Area(40, 40), Rgb(kBack));
  ASSERT_FALSE(ink.empty());
  // Ink in the last column shows that the text runs on to the edge and is cut there, not shortened
  // at a word.
  EXPECT_EQ(ink.right, 39);
  EXPECT_LE(ink.bottom, 13);
}

TEST_F(TextLineTest, EmptyRectangleGivesAWindowThatShowsNothing) {
  // The parent's own pixels around the spot, painted before the control exists.
  const HDC dc = GetDC(parent.hwnd());
  // The marked square reaches 10 pixels out from the control's corner at 20, 20 on all sides. It
  // is painted straight onto the parent's DC, so it lasts only as long as the parent does not
  // repaint that spot.
  const RECT marked = {10, 10, 30, 30};
  const HBRUSH marker = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(dc, &marked, marker);
  DeleteObject(marker);

  // White on white, so a single pixel from either the text or the background would stand out
  // against the magenta.
  auto line = Line(0, 20, 20, 0, 0, "Level", kCentre, 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_NE(line->hwnd(), nullptr);
  EXPECT_TRUE(IsWindowVisible(line->hwnd()));
  RECT client = {};
  GetClientRect(line->hwnd(), &client);
  EXPECT_TRUE(IsRectEmpty(&client));
  // Draw has to cope with a client area of 0 by 0. The pumping afterwards gives a late paint time
  // to show up before the pixels are checked.
  line->Draw(Repaint::kNow);
  PumpFor(50);
  for (int y = 10; y < 30; ++y) {
    // GetPixel and the RGB() macro share the same byte order, so the raw values can be compared
    // here without PixelAt.
    for (int x = 10; x < 30; ++x) ASSERT_EQ(GetPixel(dc, x, y), RGB(255, 0, 255)) << x << "," << y;
  }
  ReleaseDC(parent.hwnd(), dc);
}

TEST_F(TextLineTest, ResizingRemakesTheBufferAtTheNewSizeAndRedraws) {
  auto line = Readout("0.0");
  // Grows the control from 40 by 14 to 80 by 20, so a buffer kept at the old size would fail both
  // checks below.
  MoveWindow(line->hwnd(), 20, 20, 80, 20, TRUE);
  PumpMessages();
  const SIZE size = BitmapSize(line->memDc());
  EXPECT_EQ(size.cx, 80);
  EXPECT_EQ(size.cy, 20);
  // The background covers the new area; the text keeps its anchor.
  const InkBox ink = InkIn(line->memDc(), Area(80, 20), Rgb(kBack));
  ASSERT_FALSE(ink.empty());
  EXPECT_NEAR(ink.middle(), 20, 2.0);
  // The far corner of the new area lies outside the old 40 by 14, so it has the background colour
  // only if the whole new buffer was filled.
  EXPECT_EQ(PixelAt(line->memDc(), 79, 19), Rgb(kBack));
}

TEST_F(TextLineTest, SetTextColourRedrawsInTheNewColour) {
  auto line = Line(0, 10, 10, 120, 14, "Win Length [s]", kNear, kCaption);
  line->SetTextColour(kDimCaption);
  const RECT area = Area(120, 14);
  // The brightest pixel stands for the text colour because the text is lighter than the
  // background: 163 per channel against 40. No pumping is needed, as SetTextColour has redrawn the
  // buffer by the time it returns.
  EXPECT_TRUE(Near(Brightest(line->memDc(), area), Blend(kDimCaption, kBack), 2));
  line->SetTextColour(0xFFFF0000);
  // Red on the dark grey still works by sum: full red gives 255, the background 3 * 40 = 120, and
  // mixtures lie in between. The colour is opaque, so the match is exact.
  EXPECT_EQ(Brightest(line->memDc(), area), 0xFF0000u);
}

TEST_F(TextLineTest, RepaintPutsTheBufferOnScreenBeforeTheCallReturns) {
  auto line = Readout("-48.0");
  PumpMessages();
  const InkBox ink = InkIn(line->memDc(), Area(40, 14), Rgb(kBack));
  ASSERT_FALSE(ink.empty());
  const HDC screen = GetDC(line->hwnd());
  auto screenHasInk = [&] {
    // RECT edges are exclusive while the ink box includes its last column and row, hence the + 1.
    // The box was measured before the text is emptied, since the buffer has no ink left to measure
    // afterwards.
    const RECT inkArea = {ink.left, ink.top, ink.right + 1, ink.bottom + 1};
    return !InkIn(screen, inkArea, Rgb(kBack)).empty();
  };
  ASSERT_TRUE(screenHasInk());

  line->SetText(Repaint::kLater, "%s", "");  // the buffer changes, the screen not yet
  EXPECT_TRUE(InkIn(line->memDc(), Area(40, 14), Rgb(kBack)).empty());
  // Nothing pumps messages between SetText and this check, so a waiting paint cannot run and the
  // old text is still on screen.
  EXPECT_TRUE(screenHasInk());
  line->Draw(Repaint::kNow);
  // Again without pumping: the screen can have changed only within the Draw call.
  EXPECT_FALSE(screenHasInk());
  ReleaseDC(line->hwnd(), screen);
}

// --- Text -----------------------------------------------------------------------

TEST_F(TextLineTest, InitialTextIsTakenLiterallyUpTo1023Characters) {
  const std::string longest(1023, 'x');
  const std::string tooLong(1500, 'y');
  struct Case {
    const char* text;
    std::string expected;
  };
  // The percent signs show that the constructor does not treat its text as a format, unlike
  // SetText. Text of 1500 characters is cut to its first 1023, and null counts as empty.
  const Case cases[] = {
      {nullptr, ""},
      {"Clip", "Clip"},
      {"%d %s %%", "%d %s %%"},
      {longest.c_str(), longest},
      {tooLong.c_str(), std::string(1023, 'y')},
  };
  for (const Case& c : cases) {
    auto line = Readout(c.text);
    EXPECT_EQ(line->text(), c.expected);
  }
}

TEST_F(TextLineTest, SetTextTakesUpTo1022CharactersAndRefusesLonger) {
  struct Case {
    size_t length;
    bool taken;
  };
  // Here the limit is one character lower than for the initial text, and a longer result is
  // refused as a whole instead of cut: with 1023 characters the line keeps "0.0".
  const Case cases[] = {{0, true}, {14, true}, {1022, true}, {1023, false}, {1400, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    auto line = Readout("0.0");
    const std::string text(c.length, '8');
    line->SetText(Repaint::kNow, "%s", text.c_str());
    EXPECT_EQ(line->text(), c.taken ? text : std::string("0.0"));
  }
}

TEST_F(TextLineTest, RefusedTextIsStillRedrawn) {
  auto line = Readout("0.0");
  const std::vector<COLORREF> before = Pixels(line->memDc(), Area(40, 14));
  // Scribble over the buffer: only a redraw brings the text back.
  const RECT all = Area(40, 14);
  const HBRUSH scribble = CreateSolidBrush(RGB(0, 255, 0));
  FillRect(line->memDc(), &all, scribble);
  DeleteObject(scribble);
  // The field width pads the number to 1023 characters, the shortest result that is refused.
  line->SetText(Repaint::kNow, "%1023d", 7);
  EXPECT_STREQ(line->text(), "0.0");
  EXPECT_EQ(Pixels(line->memDc(), Area(40, 14)), before);
}

TEST_F(TextLineTest, SetTextDrawsWhatItFormats) {
  auto formatted = Readout("0.0");
  formatted->SetText(Repaint::kNow, "%d dB", -6);
  EXPECT_STREQ(formatted->text(), "-6 dB");
  auto constructed = Readout("-6 dB");
  // Compares against a line made with the finished text, so the check does not depend on how the
  // font looks on the machine.
  EXPECT_EQ(Pixels(formatted->memDc(), Area(40, 14)), Pixels(constructed->memDc(), Area(40, 14)));
}

TEST_F(TextLineTest, NumbersKeepTheDecimalPointUnderACommaLocale) {
  // The locale applies to the whole process. If it cannot be set, the test stops here with nothing
  // to undo.
  ASSERT_NE(std::setlocale(LC_ALL, "German_Germany.1252"), nullptr);
  char check[16];
  std::snprintf(check, sizeof check, "%.1f", -6.0);
  // Confirms that the C library really writes a comma now; without that, a readout of "-6.0" would
  // prove nothing.
  const bool commaLocale = std::string(check) == "-6,0";
  auto line = Readout("0.0");
  line->SetText(Repaint::kNow, "%.1f", -6.0);
  const std::string readout = line->text();
  line->SetText(Repaint::kNow, "%.3f", 0.05);
  const std::string length = line->text();
  // Restored before the next fatal assertion, which would leave the test at once and pass the
  // comma on to the tests after it.
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(commaLocale) << "the locale formats " << check;
  EXPECT_EQ(readout, "-6.0");
  EXPECT_EQ(length, "0.050");
}

// --- Window class and window ------------------------------------------------------

TEST_F(TextLineTest, ClassAndWindowAreMadeAsTheToolkitDefinesThem) {
  auto line = Readout("Clip");
  WNDCLASSEXA wc = {};
  wc.cbSize = sizeof wc;
  // The lookup fails unless cbSize is set, and it finds the class only while at least one line is
  // alive.
  ASSERT_TRUE(GetClassInfoExA(GetModuleHandleA(nullptr), TextLineWndGDIP::kClassName, &wc));
  EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(wc.cbClsExtra, 0);
  EXPECT_EQ(wc.cbWndExtra, 0);
  EXPECT_EQ(wc.hIcon, nullptr);
  EXPECT_EQ(wc.hIconSm, nullptr);
  // Stock cursors are shared, so loading the arrow again gives the same handle and the two can be
  // compared.
  EXPECT_EQ(wc.hCursor, LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(wc.hbrBackground, nullptr);
  EXPECT_EQ(wc.lpszMenuName, nullptr);

  const HWND w = line->hwnd();
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), 0x56000000u);
  EXPECT_EQ(GetWindowLongA(w, GWL_EXSTYLE), 0);
  EXPECT_EQ(GetDlgCtrlID(w), 0);
  EXPECT_EQ(GetParent(w), parent.hwnd());
  EXPECT_EQ(GetWindowTextLengthA(w), 0);
  RECT r = {};
  GetWindowRect(w, &r);
  // The count of 2 treats the rectangle as two points and moves both corners from screen to parent
  // coordinates. The readout at 20, 20 with 40 by 14 pixels must then end at 60 and 34.
  MapWindowPoints(nullptr, parent.hwnd(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 20);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right, 60);
  EXPECT_EQ(r.bottom, 34);
}

TEST_F(TextLineTest, TheLastLineGoneUnregistersTheClassAndANewOneRegistersItAgain) {
  auto registered = [] {
    WNDCLASSA wc = {};
    return GetClassInfoA(GetModuleHandleA(nullptr), TextLineWndGDIP::kClassName, &wc) != FALSE;
  };
  // A line left alive by an earlier test would spoil the counts below, so this stops the test
  // early.
  ASSERT_EQ(TextLineWndGDIP::lineCount(), 0);
  std::vector<std::unique_ptr<TextLineWndGDIP>> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(Readout("0"));
  EXPECT_EQ(TextLineWndGDIP::lineCount(), 3);
  // The handle is copied because the object that owns it is destroyed by the erase on the next
  // line.
  const HWND first = lines[0]->hwnd();
  // Deletes two of the three lines; the class has to stay registered for the one that is left.
  lines.erase(lines.begin(), lines.begin() + 2);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(TextLineWndGDIP::lineCount(), 1);
  EXPECT_TRUE(registered());
  lines.clear();
  EXPECT_EQ(TextLineWndGDIP::lineCount(), 0);
  EXPECT_FALSE(registered());

  auto again = Readout("0");
  EXPECT_NE(again->hwnd(), nullptr);
  EXPECT_EQ(TextLineWndGDIP::lineCount(), 1);
  EXPECT_TRUE(registered());
}

// --- Notifications from real input -------------------------------------------------

TEST_F(TextLineTest, ClickPostsClickedWithTheControlAsLParam) {
  auto line = Line(28, 125, 18, 56, 14, "Type", kFar);
  parent.Clear();
  quelmar_test::ClickAt(line->hwnd(), 30, 7);
  ASSERT_TRUE(PumpUntil([&] { return Count(quelmar::MSG_TEXT_CLICKED) == 1; }));
  // PumpUntil returns at the first notification. The extra time lets an unwanted second one
  // arrive, so the exact count below means something.
  PumpFor(100);
  const auto clicked = parent.Only(quelmar::MSG_TEXT_CLICKED);
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0].wParam, 0u);
  EXPECT_EQ(clicked[0].lParam, reinterpret_cast<LPARAM>(line->hwnd()));
  EXPECT_EQ(Count(quelmar::MSG_TEXT_DBLCLICKED), 0u);
}

TEST_F(TextLineTest, DoubleClickPostsClickedThenDoubleClickedAndNoSecondClicked) {
  auto line = Line(18, 42, 150, 36, 14, "Peak", kCentre);
  parent.Clear();
  quelmar_test::DoubleClickAt(line->hwnd(), 18, 7);
  ASSERT_TRUE(PumpUntil([&] { return Count(quelmar::MSG_TEXT_DBLCLICKED) == 1; }));
  PumpFor(100);
  std::vector<UINT> clicks;
  for (const UINT m : Notifications(parent)) {
    // Moving the pointer onto the line can also post enter notifications, so only the two click
    // kinds are kept. Their order is part of the check.
    if (m == quelmar::MSG_TEXT_CLICKED || m == quelmar::MSG_TEXT_DBLCLICKED) clicks.push_back(m);
  }
  EXPECT_EQ(clicks, (std::vector<UINT>{quelmar::MSG_TEXT_CLICKED, quelmar::MSG_TEXT_DBLCLICKED}));
  EXPECT_EQ(parent.Only(quelmar::MSG_TEXT_DBLCLICKED)[0].lParam,
            reinterpret_cast<LPARAM>(line->hwnd()));
}

TEST_F(TextLineTest, PointerPostsEnterOnceOnTheWayInAndExitOnceOnTheWayOut) {
  auto line = Line(28, 125, 18, 56, 14, "Type", kFar);
  // Parks the pointer over the parent, away from the line at 125 to 181 by 18 to 32, so that the
  // first move onto it is a real entry.
  quelmar_test::MoveMouseTo(parent.hwnd(), 300, 200);
  PumpFor(100);
  parent.Clear();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // Five moves at x 5, 15, 25, 35 and 45 all stay inside the 56-pixel line, yet they must post a
    // single enter.
    for (int x = 5; x < 50; x += 10) quelmar_test::MoveMouseTo(line->hwnd(), x, 6);
    ASSERT_TRUE(PumpUntil([&] { return Count(quelmar::MSG_TEXT_ENTER) == round + 1u; }));
    PumpFor(150);
    EXPECT_EQ(Count(quelmar::MSG_TEXT_ENTER), round + 1u);
    // The counts run on over both rounds. In round 1 there are two enters by now but still one
    // exit, because the pointer has not left again.
    EXPECT_EQ(Count(quelmar::MSG_TEXT_EXIT), static_cast<size_t>(round));

    quelmar_test::MoveMouseTo(parent.hwnd(), 300, 200);
    quelmar_test::MoveMouseTo(parent.hwnd(), 310, 210);
    ASSERT_TRUE(PumpUntil([&] { return Count(quelmar::MSG_TEXT_EXIT) == round + 1u; }));
    PumpFor(150);
    EXPECT_EQ(Count(quelmar::MSG_TEXT_EXIT), round + 1u);
    EXPECT_EQ(Count(quelmar::MSG_TEXT_ENTER), round + 1u);
  }
  for (const auto& m : parent.Only(quelmar::MSG_TEXT_EXIT)) {
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(line->hwnd()));
  }
}

TEST_F(TextLineTest, ShiftWhileFocusedPostsShiftDownAndUp) {
  auto line = Readout("0.0");
  const HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 200, 100, 60,
                                    20, parent.hwnd(), nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  struct Case {
    WORD key;
    bool lineFocused;
    bool posts;
  };
  // The generic, left and right Shift keys must all report. The last case sends Shift while the
  // edit field has the focus, and the line has to stay silent.
  const Case cases[] = {
      {VK_SHIFT, true, true},    {VK_LSHIFT, true, true}, {VK_RSHIFT, true, true},
      {VK_CONTROL, true, false}, {'A', true, false},      {VK_SHIFT, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << (c.lineFocused ? "" : " elsewhere"));
    SetFocus(c.lineFocused ? line->hwnd() : edit);
    PumpMessages();
    parent.Clear();
    quelmar_test::PressKey(c.key);
    if (c.posts) {
      // Waits for the release because it comes last, so the press has been recorded too by then.
      ASSERT_TRUE(PumpUntil([&] { return Count(quelmar::MSG_TEXT_SHIFT_UP) == 1; }));
    }
    PumpFor(100);
    const std::vector<UINT> expected =
        c.posts ? std::vector<UINT>{quelmar::MSG_TEXT_SHIFT_DOWN, quelmar::MSG_TEXT_SHIFT_UP}
                : std::vector<UINT>{};
    // Compares the full list, so a repeated notification or one of another kind also fails.
    EXPECT_EQ(Notifications(parent), expected);
    for (const auto& m : parent.Only(quelmar::MSG_TEXT_SHIFT_DOWN)) {
      EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(line->hwnd()));
    }
  }
  DestroyWindow(edit);
}

TEST_F(TextLineTest, ClickTakesTheFocusFromAnEditField) {
  auto line = Line(28, 125, 18, 56, 14, "Type", kFar);
  const HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 200, 100, 60,
                                    20, parent.hwnd(), nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(edit, nullptr);
  SetFocus(edit);
  // Makes sure the edit field really holds the focus first; otherwise the click would have nothing
  // to take it from.
  ASSERT_EQ(GetFocus(), edit);
  quelmar_test::ClickAt(line->hwnd(), 40, 7);
  EXPECT_TRUE(PumpUntil([&] { return GetFocus() == line->hwnd(); }));
  DestroyWindow(edit);
}

TEST_F(TextLineTest, ClickRaisesTheLineAboveItsSiblings) {
  auto a = Line(28, 10, 10, 56, 14, "Rise", kFar);
  auto b = Line(28, 10, 30, 56, 14, "Fall", kFar);
  const HWND top = GetWindow(parent.hwnd(), GW_CHILD);
  ASSERT_TRUE(top == a->hwnd() || top == b->hwnd());
  // GW_CHILD gives the topmost child, and the test picks the other line instead of assuming which
  // of the two ends up on top.
  const HWND lower = top == a->hwnd() ? b->hwnd() : a->hwnd();
  quelmar_test::ClickAt(lower, 20, 7);
  EXPECT_TRUE(PumpUntil([&] { return GetWindow(parent.hwnd(), GW_CHILD) == lower; }));
}

// --- Routing of messages -----------------------------------------------------------

TEST_F(TextLineTest, ButtonMessagesPostOnlyForPointsInsideTheClientArea) {
  auto line = Readout("0.0");  // 40 by 14
  struct Case {
    int x, y;
    bool inside;
  };
  // In a 40 by 14 client area the valid points run from 0, 0 to 39, 13. The table tries both of
  // these corners and the first points beyond all four edges.
  const Case cases[] = {{0, 0, true},   {39, 13, true}, {20, 7, true},  {40, 0, false},
                        {0, 14, false}, {-1, 5, false}, {5, -1, false}, {-300, -2, false}};
  const struct {
    UINT message;
    UINT posted;
  } kinds[] = {{WM_LBUTTONDOWN, quelmar::MSG_TEXT_CLICKED},
               {WM_LBUTTONDBLCLK, quelmar::MSG_TEXT_DBLCLICKED}};
  for (const auto& kind : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << kind.message << " at " << c.x << "," << c.y);
      PumpMessages();
      parent.Clear();
      // The casts keep the sign bits of negative coordinates within 16 bits: -1 is packed as
      // 0xFFFF and -300 as 0xFED4.
      const LPARAM at = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(c.x)),
                                   static_cast<WORD>(static_cast<SHORT>(c.y)));
      SendMessageA(line->hwnd(), kind.message, 0, at);
      // Posted, not sent: nothing has reached the parent yet.
      EXPECT_EQ(Count(kind.posted), 0u);
      PumpMessages();
      EXPECT_EQ(Count(kind.posted), c.inside ? 1u : 0u);
    }
  }
}

TEST_F(TextLineTest, DisabledLineDoesNotTakeTheFocusButStillReportsTheClick) {
  auto line = Readout("0.0");
  SetFocus(parent.hwnd());
  EnableWindow(line->hwnd(), FALSE);
  parent.Clear();
  // Sent straight to the window, because real mouse input over a disabled child would go to its
  // parent.
  SendMessageA(line->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PumpMessages();
  EXPECT_EQ(GetFocus(), parent.hwnd());
  EXPECT_EQ(Count(quelmar::MSG_TEXT_CLICKED), 1u);

  EnableWindow(line->hwnd(), TRUE);
  SendMessageA(line->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  // No pumping is needed here: the focus moves while the message is being handled, before
  // SendMessage returns.
  EXPECT_EQ(GetFocus(), line->hwnd());
}

// What only the panel's popup handles reaches default processing here: the line asks
// for no keys, a right press leaves the focus where it is, and closing destroys the
// window while the object and its class count live on until it is deleted.
TEST_F(TextLineTest, WhatOnlyThePopupHandlesGetsDefaultProcessing) {
  auto line = Readout("0.0");
  const HWND w = line->hwnd();
  EXPECT_EQ(SendMessageA(w, WM_GETDLGCODE, 0, 0), DefWindowProcA(w, WM_GETDLGCODE, 0, 0));
  EXPECT_EQ(SendMessageA(w, WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, 0);

  SetFocus(parent.hwnd());
  SendMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
  SendMessageA(w, WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
  PumpMessages();
  EXPECT_EQ(GetFocus(), parent.hwnd());

  // Default processing of WM_CLOSE destroys the window at once, so the handle is already invalid
  // on the next line.
  EXPECT_EQ(SendMessageA(w, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(TextLineWndGDIP::lineCount(), 1);
  // Deleting the object has to work although its window no longer exists, and only this step
  // lowers the count.
  line.reset();
  EXPECT_EQ(TextLineWndGDIP::lineCount(), 0);
}

// A line that records what reaches two of its operations.
class RecordingLine : public TextLineWndGDIP {
 public:
  using TextLineWndGDIP::TextLineWndGDIP;
  // Records the arguments and does not call the base class, so the tests see exactly what was
  // passed on.
  void OnMouseWheel(int x, int y, WPARAM wParam) override { wheel.push_back({x, y, wParam}); }
  LRESULT OnUserMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    user.push_back({window, message, wParam, lParam});
    // An arbitrary result other than 0, so a test can tell it from the 0 that default processing
    // returns.
    return 0x5A5A;
  }
  struct Wheel {
    int x, y;
    WPARAM wParam;
  };
  struct User {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Wheel> wheel;
  std::vector<User> user;
};

TEST_F(TextLineTest, PrivateMessagesGoToOnUserMessageWhoseResultIsReturned) {
  // Made directly and not through Line, so the arguments are edges: 20, 20 to 60, 34 is again 40
  // by 14.
  RecordingLine line(parent.hwnd(), 20, 20, 20, 60, 34, kBack, "0", kCentre, kCaption);
  // The first and last values are the two ends of the range from 0x8000 to 0xFFFF.
  for (const UINT message : {0x8000u, quelmar::MSG_TEXT_CLICKED, 0xC123u, 0xFFFFu}) {
    EXPECT_EQ(SendMessageA(line.hwnd(), message, 7, 9), 0x5A5A);
  }
  // WM_USER + 5 is 0x0405, below that range, so it gets default processing. The count of four
  // below confirms that it was not recorded.
  EXPECT_EQ(SendMessageA(line.hwnd(), WM_USER + 5, 7, 9), 0);
  ASSERT_EQ(line.user.size(), 4u);
  EXPECT_EQ(line.user[1].window, line.hwnd());
  EXPECT_EQ(line.user[1].message, quelmar::MSG_TEXT_CLICKED);
  EXPECT_EQ(line.user[1].wParam, 7u);
  EXPECT_EQ(line.user[1].lParam, 9);
  EXPECT_EQ(line.user[3].message, 0xFFFFu);
}

TEST_F(TextLineTest, WheelArrivesInClientCoordinates) {
  RecordingLine line(parent.hwnd(), 20, 150, 120, 190, 134, kBack, "0", kCentre, kCaption);
  PumpMessages();
  quelmar_test::ClickAt(line.hwnd(), 12, 6);  // wheel input goes to the focus window
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == line.hwnd(); }));
  quelmar_test::TurnWheelAt(line.hwnd(), 12, 6, -WHEEL_DELTA);
  ASSERT_TRUE(PumpUntil([&] { return !line.wheel.empty(); }));
  // The wheel message carries screen coordinates, so the line has to convert them: the point 12, 6
  // in the control is 162, 126 in the parent's client area.
  EXPECT_EQ(line.wheel[0].x, 12);
  EXPECT_EQ(line.wheel[0].y, 6);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(line.wheel[0].wParam), -WHEEL_DELTA);
}

}  // namespace
