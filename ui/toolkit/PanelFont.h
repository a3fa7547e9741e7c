#pragma once
// The panel's text font: "Palatino" at 8 points, regular; GDI+'s generic sans-serif
// family where Palatino is not installed. Text lines keep one for their lifetime, the
// scale makes one per drawing.
#include "ui/toolkit/GdiPlus.h"

namespace quelmar {

constexpr int kPanelFontPoints = 8;

// A new font that the caller deletes with GdipDeleteFont; null when GDI+ can make none.
Gdiplus::GpFont* CreatePanelFont(int points = kPanelFontPoints);

}  // namespace quelmar
