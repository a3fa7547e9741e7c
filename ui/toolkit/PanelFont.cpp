#include "ui/toolkit/PanelFont.h"

namespace quelmar {

namespace {

namespace gp = Gdiplus::DllExports;

Gdiplus::GpFont* FontOf(Gdiplus::GpFontFamily* family, int points) {
  Gdiplus::GpFont* font = nullptr;
  if (family == nullptr) return nullptr;
  if (gp::GdipCreateFont(family, static_cast<Gdiplus::REAL>(points), Gdiplus::FontStyleRegular,
                         Gdiplus::UnitPoint, &font) != Gdiplus::Ok) {
    font = nullptr;
  }
  // The font keeps what it needs of the family.
  gp::GdipDeleteFontFamily(family);
  return font;
}

}  // namespace

// The family is asked for afresh each time rather than through the C++ wrapper's cache,
// which would outlive the GDI+ session of the panel that filled it.
Gdiplus::GpFont* CreatePanelFont(int points) {
  Gdiplus::GpFontFamily* family = nullptr;
  if (gp::GdipCreateFontFamilyFromName(L"Palatino", nullptr, &family) != Gdiplus::Ok) {
    family = nullptr;
  }
  Gdiplus::GpFont* font = FontOf(family, points);
  if (font != nullptr) return font;
  family = nullptr;
  if (gp::GdipGetGenericFontFamilySansSerif(&family) != Gdiplus::Ok) family = nullptr;
  return FontOf(family, points);
}

}  // namespace quelmar
