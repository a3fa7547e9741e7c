/*
 * Counts the live GDI and GDI+ objects of one module by redirecting its import entries to
 * wrappers. A wrapper calls the real function through a saved pointer and hands the result to a
 * small helper, which books it through GdiCounting and returns it unchanged, so the module sees
 * what it would have seen without the counter. GdiCounting finds the counter through the file's
 * active pointer and changes its maps under its lock. Construction sets that pointer before
 * redirecting; destruction restores the entries first and clears the pointer afterwards.
 */
#include "support/GdiObjectCounter.h"

#include <cstring>

#include "ui/toolkit/GdiPlus.h"

namespace quelmar_test {

namespace {

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpStatus;

// The one installed counter, or null; while it is null the wrappers still call the real functions
// but book nothing.
GdiObjectCounter* active = nullptr;

}  // namespace

// The wrappers' way into the active counter, under its lock.
struct GdiCounting {
  // Chooses which of the counter's two maps an object is booked in; a creator and its deleter must
  // name the same kind, or the object stays counted.
  enum class Kind { kGdi, kGdiplus };
  // Books one call, and the object it made if it made one.
  static void Made(const char* function, Kind kind, const void* object) {
    // Read once into a local, so the lock that is left is the one that was entered.
    GdiObjectCounter* counter = active;
    if (counter == nullptr) return;
    EnterCriticalSection(&counter->lock_);
    ++counter->calls_[function];
    // A null object means the creation failed, and only the call is counted. A pointer handed out
    // twice has a count of 2 and needs two deletions before it is forgotten.
    if (object != nullptr) ++Objects(*counter, kind)[object];
    LeaveCriticalSection(&counter->lock_);
  }
  // Books one call, and the object it deleted if it succeeded.
  static void Deleted(const char* function, Kind kind, bool ok, const void* object) {
    GdiObjectCounter* counter = active;
    if (counter == nullptr) return;
    EnterCriticalSection(&counter->lock_);
    ++counter->calls_[function];
    std::map<const void*, int>& objects = Objects(*counter, kind);
    // A failed deletion is treated like an unknown object: the call is counted and the maps stay
    // as they are. Unknown objects are those made before the counter was installed or by another
    // module.
    const auto found = ok ? objects.find(object) : objects.end();
    // The entry goes when its count reaches zero, so an address used again later starts afresh.
    if (found != objects.end() && --found->second == 0) objects.erase(found);
    LeaveCriticalSection(&counter->lock_);
  }

 private:
  static std::map<const void*, int>& Objects(GdiObjectCounter& counter, Kind kind) {
    return kind == Kind::kGdi ? counter.gdi_ : counter.gdiplus_;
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
decltype(&gp::GdipCloneBrush) realGdipCloneBrush = nullptr;
decltype(&gp::GdipDeleteBrush) realGdipDeleteBrush = nullptr;
decltype(&gp::GdipCreateFont) realGdipCreateFont = nullptr;
decltype(&gp::GdipDeleteFont) realGdipDeleteFont = nullptr;
decltype(&gp::GdipCreateFontFamilyFromName) realGdipCreateFontFamilyFromName = nullptr;
decltype(&gp::GdipGetGenericFontFamilySansSerif) realGdipGetGenericFontFamilySansSerif = nullptr;
decltype(&gp::GdipDeleteFontFamily) realGdipDeleteFontFamily = nullptr;
decltype(&gp::GdipCreateStringFormat) realGdipCreateStringFormat = nullptr;
decltype(&gp::GdipDeleteStringFormat) realGdipDeleteStringFormat = nullptr;

// Returns the handle in its own type, so a wrapper can book and return in one expression. GDI
// creators report failure with a null handle, which Made books as a call without an object.
template <typename Handle>
Handle MadeGdi(const char* function, Handle handle) {
  GdiCounting::Made(function, Kind::kGdi, handle);
  return handle;
}

// Takes the address of the caller's output, not its value, because the argument may be evaluated
// before the real call has filled it in. It is read in here, after that call, and only on success;
// on failure its content may be meaningless.
template <typename Object>
GpStatus MadeGdiplus(const char* function, GpStatus status, Object** object) {
  const bool made = status == Gdiplus::Ok && object != nullptr;
  GdiCounting::Made(function, Kind::kGdiplus, made ? *object : nullptr);
  return status;
}

// The object is already gone when it gets here; its address serves as a key and is not followed.
BOOL DeletedGdi(const char* function, BOOL ok, const void* object) {
  GdiCounting::Deleted(function, Kind::kGdi, ok != FALSE, object);
  return ok;
}

// The GDI+ counterpart of DeletedGdi, where success is the status Ok instead of a nonzero BOOL.
GpStatus DeletedGdiplus(const char* function, GpStatus status, const void* object) {
  GdiCounting::Deleted(function, Kind::kGdiplus, status == Gdiplus::Ok, object);
  return status;
}

// Must go through the saved pointer: when the counter works on the executable itself, a call by
// name could go through the redirected entry and come back to this wrapper without end.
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
  return MadeGdi("CreateFontA", realCreateFontA(height, width, escapement, orientation, weight,
                                                italic, underline, strikeOut, charSet, outPrecision,
                                                clipPrecision, quality, pitchAndFamily, face));
}
HFONT WINAPI CountCreateFontIndirectA(const LOGFONTA* font) {
  return MadeGdi("CreateFontIndirectA", realCreateFontIndirectA(font));
}
// Takes back brushes, bitmaps and fonts alike, which is why all GDI handles share one map.
// Deleting a stock object succeeds, but it was not booked, so no count changes.
BOOL WINAPI CountDeleteObject(HGDIOBJ object) {
  return DeletedGdi("DeleteObject", realDeleteObject(object), object);
}
// Memory device contexts have their own deleter but are booked in the same map as the other GDI
// handles.
BOOL WINAPI CountDeleteDC(HDC dc) { return DeletedGdi("DeleteDC", realDeleteDC(dc), dc); }

GpStatus WINGDIPAPI CountGdipCreateFromHDC(HDC dc, Gdiplus::GpGraphics** graphics) {
  return MadeGdiplus("GdipCreateFromHDC", realGdipCreateFromHDC(dc, graphics), graphics);
}
GpStatus WINGDIPAPI CountGdipDeleteGraphics(Gdiplus::GpGraphics* graphics) {
  return DeletedGdiplus("GdipDeleteGraphics", realGdipDeleteGraphics(graphics), graphics);
}
// A solid fill is a kind of brush and is given back through GdipDeleteBrush. The books are keyed
// by address alone, so the different pointer type does not matter.
GpStatus WINGDIPAPI CountGdipCreateSolidFill(Gdiplus::ARGB colour, Gdiplus::GpSolidFill** brush) {
  return MadeGdiplus("GdipCreateSolidFill", realGdipCreateSolidFill(colour, brush), brush);
}
// The clone is a new object and is booked by itself; the source brush keeps its own count, and
// both have to be deleted.
GpStatus WINGDIPAPI CountGdipCloneBrush(Gdiplus::GpBrush* brush, Gdiplus::GpBrush** clone) {
  return MadeGdiplus("GdipCloneBrush", realGdipCloneBrush(brush, clone), clone);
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
// Asking for a font that is not installed gives a status other than Ok, so such a call is counted
// without adding a family.
GpStatus WINGDIPAPI CountGdipCreateFontFamilyFromName(const WCHAR* name,
                                                      Gdiplus::GpFontCollection* collection,
                                                      Gdiplus::GpFontFamily** family) {
  return MadeGdiplus("GdipCreateFontFamilyFromName",
                     realGdipCreateFontFamilyFromName(name, collection, family), family);
}
// Booked like a family found by name, since both are given back through GdipDeleteFontFamily.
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

// Points the module's entries of every creator and deleter at its wrapper.
void Install(ImportTable& table, std::set<std::string>& hooked) {
  // The wrapper and the saved pointer are matched by hand in the list below, so a new function
  // needs a pointer, a wrapper and a line here, with the export's exact name. The name is
  // remembered only if the module had an entry to redirect.
  const auto hook = [&](const char* dll, const char* name, auto wrapper, auto* real) {
    if (table.Redirect(dll, name, wrapper, real) > 0) hooked.insert(name);
  };
  hook("gdi32.dll", "CreateSolidBrush", &CountCreateSolidBrush, &realCreateSolidBrush);
  hook("gdi32.dll", "CreateCompatibleDC", &CountCreateCompatibleDC, &realCreateCompatibleDC);
  hook("gdi32.dll", "CreateCompatibleBitmap", &CountCreateCompatibleBitmap,
       &realCreateCompatibleBitmap);
  hook("gdi32.dll", "CreateFontA", &CountCreateFontA, &realCreateFontA);
  hook("gdi32.dll", "CreateFontIndirectA", &CountCreateFontIndirectA, &realCreateFontIndirectA);
  hook("gdi32.dll", "DeleteObject", &CountDeleteObject, &realDeleteObject);
  hook("gdi32.dll", "DeleteDC", &CountDeleteDC, &realDeleteDC);
  hook("gdiplus.dll", "GdipCreateFromHDC", &CountGdipCreateFromHDC, &realGdipCreateFromHDC);
  hook("gdiplus.dll", "GdipDeleteGraphics", &CountGdipDeleteGraphics, &realGdipDeleteGraphics);
  hook("gdiplus.dll", "GdipCreateSolidFill", &CountGdipCreateSolidFill, &realGdipCreateSolidFill);
  hook("gdiplus.dll", "GdipCloneBrush", &CountGdipCloneBrush, &realGdipCloneBrush);
  hook("gdiplus.dll", "GdipDeleteBrush", &CountGdipDeleteBrush, &realGdipDeleteBrush);
  hook("gdiplus.dll", "GdipCreatePen1", &CountGdipCreatePen1, &realGdipCreatePen1);
  hook("gdiplus.dll", "GdipDeletePen", &CountGdipDeletePen, &realGdipDeletePen);
  hook("gdiplus.dll", "GdipCreateFont", &CountGdipCreateFont, &realGdipCreateFont);
  hook("gdiplus.dll", "GdipDeleteFont", &CountGdipDeleteFont, &realGdipDeleteFont);
  hook("gdiplus.dll", "GdipCreateFontFamilyFromName", &CountGdipCreateFontFamilyFromName,
       &realGdipCreateFontFamilyFromName);
  hook("gdiplus.dll", "GdipGetGenericFontFamilySansSerif", &CountGdipGetGenericFontFamilySansSerif,
       &realGdipGetGenericFontFamilySansSerif);
  hook("gdiplus.dll", "GdipDeleteFontFamily", &CountGdipDeleteFontFamily,
       &realGdipDeleteFontFamily);
  hook("gdiplus.dll", "GdipCreateStringFormat", &CountGdipCreateStringFormat,
       &realGdipCreateStringFormat);
  hook("gdiplus.dll", "GdipDeleteStringFormat", &CountGdipDeleteStringFormat,
       &realGdipDeleteStringFormat);
}

}  // namespace

// Looks in the import table of the running executable, not of a counter's module. Returns what the
// matching slot holds at this moment, or null if no import matches; if several match, the last one
// visited wins.
const void* ImportEntry(const char* dll, const char* function) {
  const void* found = nullptr;
  ImportTable(GetModuleHandleA(nullptr)).ForEach([&](const ImportTable::Import& import) {
    // DLL names are compared without regard to case, function names exactly. An import without a
    // name is passed over first, because strcmp cannot take null.
    if (import.function != nullptr && lstrcmpiA(import.dll, dll) == 0 &&
        std::strcmp(import.function, function) == 0) {
      found = ImportTable::Read(import.slot);
    }
  });
  return found;
}

// Without an argument the counter works on the executable of the process, for code linked straight
// into it.
GdiObjectCounter::GdiObjectCounter() : GdiObjectCounter(GetModuleHandleA(nullptr)) {}

GdiObjectCounter::GdiObjectCounter(HMODULE module) : table_(module) {
  // Comes before the early return, because the destructor deletes the lock and the reading methods
  // enter it even on a counter that was not installed.
  InitializeCriticalSection(&lock_);
  if (active != nullptr || module == nullptr) return;  // one at a time; a second counts nothing
  // Set before the entries change, so that a wrapper called while Install is still running already
  // books its call.
  active = this;
  Install(table_, hooked_);
}

GdiObjectCounter::~GdiObjectCounter() {
  // A second counter that gave up in its constructor must leave the first one's redirection and
  // active pointer alone.
  if (installed()) {
    // Restoring comes first so that later calls go straight to the system; clearing the pointer
    // first would let calls through the wrappers pass uncounted.
    table_.Restore();
    EnterCriticalSection(&lock_);  // a wrapper still inside finishes first
    active = nullptr;
    LeaveCriticalSection(&lock_);
  }
  // Done last and in both cases, matching the initialisation at the top of the constructor.
  DeleteCriticalSection(&lock_);
}

// Passes the map by reference without reading it; Live takes the lock before it looks inside.
int GdiObjectCounter::liveGdi() const { return Live(gdi_); }

int GdiObjectCounter::liveGdiplus() const { return Live(gdiplus_); }

int GdiObjectCounter::calls(const std::string& function) const {
  EnterCriticalSection(&lock_);
  const auto found = calls_.find(function);
  // A function that was not called, or is not hooked, has no entry and gives 0; hooked() tells the
  // two cases apart.
  const int n = found == calls_.end() ? 0 : found->second;
  LeaveCriticalSection(&lock_);
  return n;
}

bool GdiObjectCounter::hooked(const std::string& function) const {
  // The names stay in the set, but they count only while this counter is the installed one.
  return installed() && hooked_.count(function) != 0;
}

bool GdiObjectCounter::installed() const { return active == this; }

// Adds up the counts instead of the entries: one brush booked once and one font family booked
// twice give 3, not 2.
int GdiObjectCounter::Live(const std::map<const void*, int>& objects) const {
  EnterCriticalSection(&lock_);
  int live = 0;
  for (const auto& entry : objects) live += entry.second;
  LeaveCriticalSection(&lock_);
  return live;
}

}  // namespace quelmar_test
