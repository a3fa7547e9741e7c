/*
 * Draws a dB scale into a device context with GDI+ flat calls and copies it to the window. Create
 * stores the geometry and takes the background copy, so it must run before anything is drawn in
 * that area. Each Draw puts that background back, asks ScaleTicks for the rows, and paints over
 * it, so a range set through SetRange shows only after the next Draw.
 */
#include "ui/meter/DbScale.h"

#include <cmath>
#include <new>

#include "ui/meter/ScaleTicks.h"
#include "ui/toolkit/GdiPlus.h"
#include "ui/toolkit/NumberText.h"
#include "ui/toolkit/PanelFont.h"

namespace quelmar {

namespace {
constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
}  // namespace

// Takes the top level before the bottom one, while SetRange takes the bottom first. Swapped
// doubles compile, and ScaleTicks then finds minDb above maxDb and returns no ticks.
DbScale* DbScale::Create(int32_t rightTickX, HWND window, HDC targetDc, const RECT& clientRect,
                         int32_t leftTickX, int32_t labelX, int32_t topRow, int32_t bottomRow,
                         double topLevel, double bottomLevel) {
  DbScale* scale = new (std::nothrow) DbScale;
  if (scale == nullptr) return nullptr;
  scale->hwnd = window;
  scale->targetDc = targetDc;
  scale->backgroundRect = clientRect;
  scale->leftTickX = leftTickX;
  scale->areaLeft = leftTickX;
  scale->rightTickX = rightTickX;
  scale->labelX = labelX;
  scale->areaTop = topRow;
  scale->areaHeight = bottomRow - topRow;
  // With ticks starting at 32 and 85 this gives 56; Draw restores 57 columns, 32 to 88, because a
  // line includes its end pixel. A tickLength above kTickLength would leave marks outside that
  // area.
  scale->areaWidth = rightTickX - leftTickX + kTickLength;
  scale->maxDb = topLevel;
  scale->minDb = bottomLevel;

  scale->background.Take(targetDc, clientRect);
  return scale;
}

void DbScale::Destroy(DbScale* scale) {
  if (scale == nullptr) return;
  delete scale;
}

void DbScale::Draw() {
  namespace gp = Gdiplus::DllExports;
  Gdiplus::GpGraphics* graphics = nullptr;
  if (gp::GdipCreateFromHDC(targetDc, &graphics) != Gdiplus::Ok) return;
  Gdiplus::GpPen* pen = nullptr;
  gp::GdipCreatePen1(kWhite, 1.0f, Gdiplus::UnitWorld, &pen);
  Gdiplus::GpSolidFill* brush = nullptr;
  gp::GdipCreateSolidFill(kWhite, &brush);
  gp::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias);
  gp::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAlias);

  // Ten rows above and below leave room for the halves of the end labels.
  background.Restore(targetDc, areaLeft, areaTop - 10, areaWidth + 1, areaHeight + 20);

  Gdiplus::GpFont* font = CreatePanelFont();
  Gdiplus::GpStringFormat* format = nullptr;
  gp::GdipCreateStringFormat(0, LANG_NEUTRAL, &format);
  if (format != nullptr) gp::GdipSetStringFormatAlign(format, Gdiplus::StringAlignmentCenter);

  ScaleTicks::Tick ticks[ScaleTicks::kMaxTicks];
  const int32_t count = ScaleTicks::Compute(minDb, maxDb, areaTop, areaHeight, ticks);
  int32_t lastBottom = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ScaleTicks::Tick& tick = ticks[i];
    gp::GdipDrawLineI(graphics, pen, leftTickX, tick.row, leftTickX + tickLength, tick.row);
    gp::GdipDrawLineI(graphics, pen, rightTickX, tick.row, rightTickX + tickLength, tick.row);
    // Without a font or format the ticks are still drawn, just unlabelled.
    if (!tick.labelled || font == nullptr || format == nullptr) continue;

    char text[32];
    FormatText(text, sizeof text, "%.0f", tick.value);
    wchar_t wide[32];
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 32) == 0) continue;
    const Gdiplus::RectF origin(0, 0, 0, 0);
    Gdiplus::RectF box;
    if (gp::GdipMeasureString(graphics, wide, -1, font, &origin, format, &box, nullptr, nullptr) !=
        Gdiplus::Ok) {
      continue;
    }
    const Gdiplus::REAL labelTop = static_cast<Gdiplus::REAL>(tick.row - box.Height * 0.5);
    // When labels crowd, the ones above win: a label that would touch the last one
    // drawn is left out.
    if (static_cast<Gdiplus::REAL>(lastBottom) < labelTop) {
      // The zero-sized rectangle sets no wrapping width, and centred alignment makes labelX the
      // middle of the text.
      const Gdiplus::RectF at(static_cast<Gdiplus::REAL>(labelX), labelTop, 0, 0);
      gp::GdipDrawString(graphics, wide, -1, font, &at, format, brush);
      // Rounded up so that the integer never lies above the real bottom: a label 16.5 high on row
      // 40 spans 31.75 to 48.25 and stores 49, so the next must start below 49.
      lastBottom = static_cast<int32_t>(std::ceil(labelTop + box.Height));
    }
  }

  RECT changed = {areaLeft, areaTop - 10, areaLeft + areaWidth + 1, areaTop + areaHeight + 10};
  InvalidateRect(hwnd, &changed, FALSE);
  UpdateWindow(hwnd);

  if (format != nullptr) gp::GdipDeleteStringFormat(format);
  if (font != nullptr) gp::GdipDeleteFont(font);
  if (brush != nullptr) gp::GdipDeleteBrush(brush);
  if (pen != nullptr) gp::GdipDeletePen(pen);
  gp::GdipDeleteGraphics(graphics);
}

}  // namespace quelmar
