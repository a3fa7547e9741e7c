#include "support/GdiObjectCounter.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "ui/toolkit/GdiPlus.h"

namespace quelmar_test {

namespace {

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpStatus;

GdiObjectCounter* active = nullptr;

}  // namespace

// The wrappers' way into the active counter.
struct GdiCounting {
  enum class Kind { kGdi, kGdiplus };
  static void Called(const char* function) {
    if (active != nullptr) ++active->calls_[function];
  }
  static void Made(Kind kind, const void* object) {
    if (active == nullptr || object == nullptr) return;
    ++(kind == Kind::kGdi ? active->gdi_ : active->gdiplus_)[object];
  }
  static void Deleted(Kind kind, const void* object) {
    if (active == nullptr) return;
    std::map<const void*, int>& objects = kind == Kind::kGdi ? active->gdi_ : active->gdiplus_;
    const auto found = objects.find(object);
    if (found == objects.end()) return;
    if (--found->second == 0) objects.erase(found);
  }
};

namespace {

using Kind = GdiCounting::Kind;

// One real function per hook, taken from the import table when it is redirected.
decltype(&::CreateSolidBrush) realCreateSolidBrush = nullptr;
decltype(&::CreateCompatibleDC) realCreateCompatibleDC = nullptr;
decltype(&::CreateCompatibleBitmap) realCreateCompatibleBitmap = nullptr;
decltype(&::CreateFontA) realCreateFontA = nullptr;
decltype(&::CreateFontIndirectA) realCreateFontIndirectA = nullptr;
decltype(&::DeleteObject) realDeleteObject = nullptr;
decltype(&::DeleteDC) realDeleteDC = nullptr;
decltype(&gp::GdipCreateFromHDC) realGdipCreateFromHDC = nullptr;
decltype(&gp::GdipDeleteGraphics) realGdipDeleteGraphics = nullptr;
decltype(&gp::GdipCreateSolidFill) realGdipCreateSolidFill = nullptr;
decltype(&gp::GdipCreatePen1) realGdipCreatePen1 = nullptr;
decltype(&gp::GdipDeletePen) realGdipDeletePen = nullptr;
decltype(&gp::GdipDeleteBrush) realGdipDeleteBrush = nullptr;
decltype(&gp::GdipCreateFont) realGdipCreateFont = nullptr;
decltype(&gp::GdipDeleteFont) realGdipDeleteFont = nullptr;
decltype(&gp::GdipCreateFontFamilyFromName) realGdipCreateFontFamilyFromName = nullptr;
decltype(&gp::GdipGetGenericFontFamilySansSerif) realGdipGetGenericFontFamilySansSerif = nullptr;
decltype(&gp::GdipDeleteFontFamily) realGdipDeleteFontFamily = nullptr;
decltype(&gp::GdipCreateStringFormat) realGdipCreateStringFormat = nullptr;
decltype(&gp::GdipDeleteStringFormat) realGdipDeleteStringFormat = nullptr;

template <typename Handle>
Handle MadeGdi(const char* function, Handle handle) {
  GdiCounting::Called(function);
  GdiCounting::Made(Kind::kGdi, handle);
  return handle;
}

template <typename Object>
GpStatus MadeGdiplus(const char* function, GpStatus status, Object** object) {
  GdiCounting::Called(function);
  if (status == Gdiplus::Ok && object != nullptr) GdiCounting::Made(Kind::kGdiplus, *object);
  return status;
}

BOOL DeletedGdi(const char* function, BOOL ok, const void* object) {
  GdiCounting::Called(function);
  if (ok) GdiCounting::Deleted(Kind::kGdi, object);
  return ok;
}

GpStatus DeletedGdiplus(const char* function, GpStatus status, const void* object) {
  GdiCounting::Called(function);
  if (status == Gdiplus::Ok) GdiCounting::Deleted(Kind::kGdiplus, object);
  return status;
}

HBRUSH WINAPI CountCreateSolidBrush(COLORREF colour) {
  return MadeGdi("CreateSolidBrush", realCreateSolidBrush(colour));
}
HDC WINAPI CountCreateCompatibleDC(HDC dc) {
  return MadeGdi("CreateCompatibleDC", realCreateCompatibleDC(dc));
}
HBITMAP WINAPI CountCreateCompatibleBitmap(HDC dc, int width, int height) {
  return MadeGdi("CreateCompatibleBitmap", realCreateCompatibleBitmap(dc, width, height));
}
HFONT WINAPI CountCreateFontA(int height, int width, int escapement, int orientation, int weight,
                              DWORD italic, DWORD underline, DWORD strikeOut, DWORD charSet,
                              DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                              DWORD pitchAndFamily, LPCSTR face) {
  return MadeGdi("CreateFontA",
                 realCreateFontA(height, width, escapement, orientation, weight, italic,
                                 underline, strikeOut, charSet, outPrecision, clipPrecision,
                                 quality, pitchAndFamily, face));
}
HFONT WINAPI CountCreateFontIndirectA(const LOGFONTA* font) {
  return MadeGdi("CreateFontIndirectA", realCreateFontIndirectA(font));
}
BOOL WINAPI CountDeleteObject(HGDIOBJ object) {
  return DeletedGdi("DeleteObject", realDeleteObject(object), object);
}
BOOL WINAPI CountDeleteDC(HDC dc) { return DeletedGdi("DeleteDC", realDeleteDC(dc), dc); }

GpStatus WINGDIPAPI CountGdipCreateFromHDC(HDC dc, Gdiplus::GpGraphics** graphics) {
  return MadeGdiplus("GdipCreateFromHDC", realGdipCreateFromHDC(dc, graphics), graphics);
}
GpStatus WINGDIPAPI CountGdipDeleteGraphics(Gdiplus::GpGraphics* graphics) {
  return DeletedGdiplus("GdipDeleteGraphics", realGdipDeleteGraphics(graphics), graphics);
}
GpStatus WINGDIPAPI CountGdipCreateSolidFill(Gdiplus::ARGB colour, Gdiplus::GpSolidFill** brush) {
  return MadeGdiplus("GdipCreateSolidFill", realGdipCreateSolidFill(colour, brush), brush);
}
GpStatus WINGDIPAPI CountGdipDeleteBrush(Gdiplus::GpBrush* brush) {
  return DeletedGdiplus("GdipDeleteBrush", realGdipDeleteBrush(brush), brush);
}
GpStatus WINGDIPAPI CountGdipCreatePen1(Gdiplus::ARGB colour, Gdiplus::REAL width,
                                        Gdiplus::GpUnit unit, Gdiplus::GpPen** pen) {
  return MadeGdiplus("GdipCreatePen1", realGdipCreatePen1(colour, width, unit, pen), pen);
}
GpStatus WINGDIPAPI CountGdipDeletePen(Gdiplus::GpPen* pen) {
  return DeletedGdiplus("GdipDeletePen", realGdipDeletePen(pen), pen);
}
GpStatus WINGDIPAPI CountGdipCreateFont(const Gdiplus::GpFontFamily* family, Gdiplus::REAL size,
                                        INT style, Gdiplus::Unit unit, Gdiplus::GpFont** font) {
  return MadeGdiplus("GdipCreateFont", realGdipCreateFont(family, size, style, unit, font), font);
}
GpStatus WINGDIPAPI CountGdipDeleteFont(Gdiplus::GpFont* font) {
  return DeletedGdiplus("GdipDeleteFont", realGdipDeleteFont(font), font);
}
GpStatus WINGDIPAPI CountGdipCreateFontFamilyFromName(const WCHAR* name,
                                                      Gdiplus::GpFontCollection* collection,
                                                      Gdiplus::GpFontFamily** family) {
  return MadeGdiplus("GdipCreateFontFamilyFromName",
                     realGdipCreateFontFamilyFromName(name, collection, family), family);
}
GpStatus WINGDIPAPI CountGdipGetGenericFontFamilySansSerif(Gdiplus::GpFontFamily** family) {
  return MadeGdiplus("GdipGetGenericFontFamilySansSerif",
                     realGdipGetGenericFontFamilySansSerif(family), family);
}
GpStatus WINGDIPAPI CountGdipDeleteFontFamily(Gdiplus::GpFontFamily* family) {
  return DeletedGdiplus("GdipDeleteFontFamily", realGdipDeleteFontFamily(family), family);
}
GpStatus WINGDIPAPI CountGdipCreateStringFormat(INT flags, LANGID language,
                                                Gdiplus::GpStringFormat** format) {
  return MadeGdiplus("GdipCreateStringFormat", realGdipCreateStringFormat(flags, language, format),
                     format);
}
GpStatus WINGDIPAPI CountGdipDeleteStringFormat(Gdiplus::GpStringFormat* format) {
  return DeletedGdiplus("GdipDeleteStringFormat", realGdipDeleteStringFormat(format), format);
}

struct Hook {
  const char* dll;
  const char* name;
  void* wrapper;
  void** real;
  std::vector<void**> slots;  // the import table entries now pointing at the wrapper
};

template <typename Function>
Hook MakeHook(const char* dll, const char* name, Function wrapper, Function* real) {
  return Hook{dll, name, reinterpret_cast<void*>(wrapper), reinterpret_cast<void**>(real), {}};
}

std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks = {
      MakeHook("gdi32.dll", "CreateSolidBrush", &CountCreateSolidBrush, &realCreateSolidBrush),
      MakeHook("gdi32.dll", "CreateCompatibleDC", &CountCreateCompatibleDC,
               &realCreateCompatibleDC),
      MakeHook("gdi32.dll", "CreateCompatibleBitmap", &CountCreateCompatibleBitmap,
               &realCreateCompatibleBitmap),
      MakeHook("gdi32.dll", "CreateFontA", &CountCreateFontA, &realCreateFontA),
      MakeHook("gdi32.dll", "CreateFontIndirectA", &CountCreateFontIndirectA,
               &realCreateFontIndirectA),
      MakeHook("gdi32.dll", "DeleteObject", &CountDeleteObject, &realDeleteObject),
      MakeHook("gdi32.dll", "DeleteDC", &CountDeleteDC, &realDeleteDC),
      MakeHook("gdiplus.dll", "GdipCreateFromHDC", &CountGdipCreateFromHDC,
               &realGdipCreateFromHDC),
      MakeHook("gdiplus.dll", "GdipDeleteGraphics", &CountGdipDeleteGraphics,
               &realGdipDeleteGraphics),
      MakeHook("gdiplus.dll", "GdipCreateSolidFill", &CountGdipCreateSolidFill,
               &realGdipCreateSolidFill),
      MakeHook("gdiplus.dll", "GdipDeleteBrush", &CountGdipDeleteBrush, &realGdipDeleteBrush),
      MakeHook("gdiplus.dll", "GdipCreatePen1", &CountGdipCreatePen1, &realGdipCreatePen1),
      MakeHook("gdiplus.dll", "GdipDeletePen", &CountGdipDeletePen, &realGdipDeletePen),
      MakeHook("gdiplus.dll", "GdipCreateFont", &CountGdipCreateFont, &realGdipCreateFont),
      MakeHook("gdiplus.dll", "GdipDeleteFont", &CountGdipDeleteFont, &realGdipDeleteFont),
      MakeHook("gdiplus.dll", "GdipCreateFontFamilyFromName", &CountGdipCreateFontFamilyFromName,
               &realGdipCreateFontFamilyFromName),
      MakeHook("gdiplus.dll", "GdipGetGenericFontFamilySansSerif",
               &CountGdipGetGenericFontFamilySansSerif, &realGdipGetGenericFontFamilySansSerif),
      MakeHook("gdiplus.dll", "GdipDeleteFontFamily", &CountGdipDeleteFontFamily,
               &realGdipDeleteFontFamily),
      MakeHook("gdiplus.dll", "GdipCreateStringFormat", &CountGdipCreateStringFormat,
               &realGdipCreateStringFormat),
      MakeHook("gdiplus.dll", "GdipDeleteStringFormat", &CountGdipDeleteStringFormat,
               &realGdipDeleteStringFormat),
  };
  return hooks;
}

void Write(void** slot, void* value) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, old, &old);
}

// Calls visit(dll, function, entry) for every import of the program by name.
template <typename Visit>
void ForEachImport(Visit visit) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    // Without the name table the bound addresses cannot be told apart.
    if (d->OriginalFirstThunk == 0) continue;
    const char* dll = reinterpret_cast<const char*>(base + d->Name);
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      visit(dll, reinterpret_cast<const char*>(byName->Name),
            reinterpret_cast<void**>(&entries->u1.Function));
    }
  }
}

// Points every import entry of the hooked functions at its wrapper.
void Install() {
  ForEachImport([](const char* dll, const char* name, void** slot) {
    for (Hook& hook : Hooks()) {
      if (lstrcmpiA(dll, hook.dll) != 0 || std::strcmp(name, hook.name) != 0) continue;
      *hook.real = *slot;
      Write(slot, hook.wrapper);
      hook.slots.push_back(slot);
    }
  });
}

void Uninstall() {
  for (Hook& hook : Hooks()) {
    for (void** slot : hook.slots) Write(slot, *hook.real);
    hook.slots.clear();
  }
}

}  // namespace

const void* ImportEntry(const char* dll, const char* function) {
  const void* found = nullptr;
  ForEachImport([&](const char* importDll, const char* name, void** slot) {
    if (lstrcmpiA(importDll, dll) == 0 && std::strcmp(name, function) == 0) {
      found = *static_cast<void* volatile*>(slot);
    }
  });
  return found;
}

GdiObjectCounter::GdiObjectCounter() {
  if (active != nullptr) return;  // one at a time; a second one counts nothing
  active = this;
  Install();
}

GdiObjectCounter::~GdiObjectCounter() {
  if (active != this) return;
  Uninstall();
  active = nullptr;
}

int GdiObjectCounter::calls(const std::string& function) const {
  const auto found = calls_.find(function);
  return found == calls_.end() ? 0 : found->second;
}

bool GdiObjectCounter::hooked(const std::string& function) const {
  if (active != this) return false;
  for (const Hook& hook : Hooks()) {
    if (function == hook.name) return !hook.slots.empty();
  }
  return false;
}

int GdiObjectCounter::Live(const std::map<const void*, int>& objects) {
  int live = 0;
  for (const auto& entry : objects) live += entry.second;
  return live;
}

}  // namespace quelmar_test
