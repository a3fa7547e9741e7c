/*
 * Counts the windows, timers, properties, classes, device contexts, GDI and GDI+ objects and heap
 * blocks that one loaded module holds, by pointing entries of its import table at wrappers. Each
 * wrapper calls the real function through a saved pointer and then enters or strikes out the
 * result in the tally of the installed counter, under that tally's lock. The constructor finds the
 * entries, saves the real addresses and redirects; the destructor puts the addresses back and
 * detaches the tally. Only calls that go through the given module's own import table are seen, so
 * calls from other modules stay out of the books. One counter can be installed at a time, because
 * the hook table, the real pointers and the active tally are shared by the whole file.
 */
#include "stress/DllResourceCounter.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "ui/toolkit/GdiPlus.h"

namespace quelmar_test {

namespace {

namespace gp = Gdiplus::DllExports;
using Gdiplus::GpStatus;


// Adds one to a handle's count, or takes one away and forgets it at zero.
template <typename Key>
void Add(std::map<Key, int>& live, const Key& key) {
  // A missing key starts at 0, so the first entry makes it 1 and a handle given out twice stands
  // at 2.
  ++live[key];
}
template <typename Key>
void Remove(std::map<Key, int>& live, const Key& key) {
  // A handle that is not on the books, such as one made before the counter was installed, is
  // ignored, so no count goes below zero.
  const auto found = live.find(key);
  if (found == live.end()) return;
  if (--found->second == 0) live.erase(found);
}

// Folds class and property names to one key, since USER compares both without regard to case. Only
// ASCII letters change: 'Q' is 81, and 81 - 65 + 97 gives 113, 'q'. A null name becomes the empty
// string.
std::string Lower(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

}  // namespace

// The books of one counter. The maps are keyed by handle, pointer, token or name and hold what is
// still live, except calls_, which only grows. The wrappers may run on several threads of the
// module, so every access after installation goes through the lock.
struct DllResourceCounter::Tally {
  Tally() { InitializeCriticalSection(&lock); }
  ~Tally() { DeleteCriticalSection(&lock); }
  // A critical section must not be copied or moved once initialised, so neither may its owner.
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;

  CRITICAL_SECTION lock;
  std::map<HWND, int> windows_;
  // Keyed by window and timer identifier; the value is 1 while the timer is on the books, however
  // often it is set again.
  std::map<std::pair<HWND, UINT_PTR>, int> timers_;
  std::map<std::pair<HWND, std::string>, int> properties_;
  std::map<std::string, int> classes_;
  // Kept apart from gdi_, because these contexts go back through ReleaseDC and not through
  // DeleteDC.
  std::map<HDC, int> windowDcs_;
  std::map<const void*, int> gdi_;
  std::map<const void*, int> gdiplus_;
  std::map<ULONG_PTR, int> tokens_;
  // Block address to its size in bytes, not to a count: an address can be live only once.
  std::map<const void*, size_t> heap_;
  // Calls by function name, failed ones included.
  std::map<std::string, int> calls_;
};

namespace {

using Tally = DllResourceCounter::Tally;
Tally* active = nullptr;  // the books of the installed counter

// The wrappers' way into the active books, under their lock.
class Scope {
 public:
  // Reads the active pointer once and keeps it, so the destructor leaves the same lock that was
  // entered here. With no active counter the scope is empty and the wrapper merely passes the call
  // on.
  explicit Scope(const char* function) : tally_(active) {
    if (tally_ == nullptr) return;
    EnterCriticalSection(&tally_->lock);
    ++tally_->calls_[function];
  }
  ~Scope() {
    if (tally_ != nullptr) LeaveCriticalSection(&tally_->lock);
  }
  // A copy would leave the critical section a second time.
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  Tally* operator->() const { return tally_; }
  // Must be tested before the arrow operator is used, which returns null for an empty scope.
  explicit operator bool() const { return tally_ != nullptr; }

 private:
  Tally* tally_;
};

// The real functions, taken from the import table when it is redirected.
decltype(&::CreateWindowExA) realCreateWindowExA = nullptr;
decltype(&::DestroyWindow) realDestroyWindow = nullptr;
decltype(&::SetTimer) realSetTimer = nullptr;
decltype(&::KillTimer) realKillTimer = nullptr;
decltype(&::SetPropA) realSetPropA = nullptr;
decltype(&::RemovePropA) realRemovePropA = nullptr;
decltype(&::RegisterClassExA) realRegisterClassExA = nullptr;
decltype(&::UnregisterClassA) realUnregisterClassA = nullptr;
decltype(&::GetDC) realGetDC = nullptr;
decltype(&::ReleaseDC) realReleaseDC = nullptr;
decltype(&::CreateSolidBrush) realCreateSolidBrush = nullptr;
decltype(&::CreateCompatibleDC) realCreateCompatibleDC = nullptr;
decltype(&::CreateCompatibleBitmap) realCreateCompatibleBitmap = nullptr;
decltype(&::CreateFontA) realCreateFontA = nullptr;
decltype(&::DeleteObject) realDeleteObject = nullptr;
decltype(&::DeleteDC) realDeleteDC = nullptr;
decltype(&Gdiplus::GdiplusStartup) realGdiplusStartup = nullptr;
decltype(&Gdiplus::GdiplusShutdown) realGdiplusShutdown = nullptr;
decltype(&gp::GdipCreateFromHDC) realGdipCreateFromHDC = nullptr;
decltype(&gp::GdipDeleteGraphics) realGdipDeleteGraphics = nullptr;
decltype(&gp::GdipCreateSolidFill) realGdipCreateSolidFill = nullptr;
decltype(&gp::GdipCloneBrush) realGdipCloneBrush = nullptr;
decltype(&gp::GdipDeleteBrush) realGdipDeleteBrush = nullptr;
decltype(&gp::GdipCreatePen1) realGdipCreatePen1 = nullptr;
decltype(&gp::GdipDeletePen) realGdipDeletePen = nullptr;
decltype(&gp::GdipCreateFont) realGdipCreateFont = nullptr;
decltype(&gp::GdipDeleteFont) realGdipDeleteFont = nullptr;
decltype(&gp::GdipCreateFontFamilyFromName) realGdipCreateFontFamilyFromName = nullptr;
decltype(&gp::GdipGetGenericFontFamilySansSerif) realGdipGetGenericFontFamilySansSerif = nullptr;
decltype(&gp::GdipDeleteFontFamily) realGdipDeleteFontFamily = nullptr;
decltype(&gp::GdipCreateStringFormat) realGdipCreateStringFormat = nullptr;
decltype(&gp::GdipDeleteStringFormat) realGdipDeleteStringFormat = nullptr;
decltype(&gp::GdipAlloc) realGdipAlloc = nullptr;
decltype(&gp::GdipFree) realGdipFree = nullptr;
decltype(&std::malloc) realMalloc = nullptr;
decltype(&std::calloc) realCalloc = nullptr;
decltype(&std::realloc) realRealloc = nullptr;
decltype(&std::free) realFree = nullptr;
char* (*realStrdup)(const char*) = nullptr;

// USER.
HWND WINAPI CountCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style,
                                 int x, int y, int width, int height, HWND parent, HMENU menu,
                                 HINSTANCE instance, LPVOID param) {
  // Not under the lock: creation sends messages that may come back into the module.
  const HWND window = realCreateWindowExA(exStyle, className, name, style, x, y, width, height,
                                          parent, menu, instance, param);
  Scope s("CreateWindowExA");
  if (s && window != nullptr) Add(s->windows_, window);
  return window;
}
BOOL WINAPI CountDestroyWindow(HWND window) {
  // Destruction sends messages into the module as well, so this too runs before the lock is taken.
  // Afterwards the handle serves only as a key.
  const BOOL ok = realDestroyWindow(window);
  Scope s("DestroyWindow");
  if (s && ok) Remove(s->windows_, window);
  return ok;
}
UINT_PTR WINAPI CountSetTimer(HWND window, UINT_PTR id, UINT ms, TIMERPROC proc) {
  const UINT_PTR result = realSetTimer(window, id, ms, proc);
  Scope s("SetTimer");
  if (s && result != 0) {
    // Setting a timer that runs replaces it: one timer per window and identifier.
    const auto key = std::make_pair(window, window != nullptr ? id : result);
    // Assigned and not added to, so setting timer 10 of a window three times still leaves one.
    // With a null window the system picks the identifier, and the returned value is the one a
    // later KillTimer will pass.
    s->timers_[key] = 1;
  }
  return result;
}
BOOL WINAPI CountKillTimer(HWND window, UINT_PTR id) {
  const BOOL ok = realKillTimer(window, id);
  Scope s("KillTimer");
  // Erasing a key that is absent does nothing, so a timer set before the counter was installed
  // causes no harm here.
  if (s && ok) s->timers_.erase(std::make_pair(window, id));
  return ok;
}
BOOL WINAPI CountSetPropA(HWND window, LPCSTR name, HANDLE data) {
  const BOOL ok = realSetPropA(window, name, data);
  Scope s("SetPropA");
  // Setting a property again under the same name replaces its data, so the entry stays at 1.
  if (s && ok) s->properties_[std::make_pair(window, Lower(name))] = 1;
  return ok;
}
HANDLE WINAPI CountRemovePropA(HWND window, LPCSTR name) {
  const HANDLE data = realRemovePropA(window, name);
  Scope s("RemovePropA");
  // Erased whatever was returned, because a null result can also mean a property whose stored data
  // was null.
  if (s) s->properties_.erase(std::make_pair(window, Lower(name)));
  return data;
}
ATOM WINAPI CountRegisterClassExA(const WNDCLASSEXA* wc) {
  const ATOM atom = realRegisterClassExA(wc);
  Scope s("RegisterClassExA");
  // Booked under the folded name, so that unregistering with other capitals still finds it.
  if (s && atom != 0) Add(s->classes_, Lower(wc->lpszClassName));
  return atom;
}
BOOL WINAPI CountUnregisterClassA(LPCSTR name, HINSTANCE instance) {
  const BOOL ok = realUnregisterClassA(name, instance);
  Scope s("UnregisterClassA");
  if (s && ok) Remove(s->classes_, Lower(name));
  return ok;
}
HDC WINAPI CountGetDC(HWND window) {
  const HDC dc = realGetDC(window);
  Scope s("GetDC");
  // The same context may be handed out more than once, so each success adds one and each release
  // takes one away.
  if (s && dc != nullptr) Add(s->windowDcs_, dc);
  return dc;
}
int WINAPI CountReleaseDC(HWND window, HDC dc) {
  const int released = realReleaseDC(window, dc);
  Scope s("ReleaseDC");
  if (s && released != 0) Remove(s->windowDcs_, dc);
  return released;
}

// GDI.
template <typename Handle>
Handle MadeGdi(const char* function, Handle handle) {
  Scope s(function);
  if (s && handle != nullptr) Add(s->gdi_, static_cast<const void*>(handle));
  return handle;
}
// Strikes out a deleted object if the deletion succeeded. DeleteObject and DeleteDC share this and
// the map gdi_, so memory contexts, bitmaps, brushes and fonts are one sum. Objects that were
// never booked, such as stock objects, are passed over.
BOOL DeletedGdi(const char* function, BOOL ok, const void* object) {
  Scope s(function);
  if (s && ok) Remove(s->gdi_, object);
  return ok;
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
  return MadeGdi("CreateFontA", realCreateFontA(height, width, escapement, orientation, weight,
                                                italic, underline, strikeOut, charSet,
                                                outPrecision, clipPrecision, quality,
                                                pitchAndFamily, face));
}
BOOL WINAPI CountDeleteObject(HGDIOBJ object) {
  return DeletedGdi("DeleteObject", realDeleteObject(object), object);
}
BOOL WINAPI CountDeleteDC(HDC dc) { return DeletedGdi("DeleteDC", realDeleteDC(dc), dc); }

// GDI+.
template <typename Object>
GpStatus MadeGdiplus(const char* function, GpStatus status, Object** object) {
  Scope s(function);
  if (s && status == Gdiplus::Ok && object != nullptr && *object != nullptr) {
    Add(s->gdiplus_, static_cast<const void*>(*object));
  }
  return status;
}
// The object is already gone when this runs; its address is used as a key and is not followed.
GpStatus DeletedGdiplus(const char* function, GpStatus status, const void* object) {
  Scope s(function);
  if (s && status == Gdiplus::Ok) Remove(s->gdiplus_, object);
  return status;
}
Gdiplus::Status WINAPI CountGdiplusStartup(ULONG_PTR* token,
                                           const Gdiplus::GdiplusStartupInput* input,
                                           Gdiplus::GdiplusStartupOutput* output) {
  const Gdiplus::Status status = realGdiplusStartup(token, input, output);
  Scope s("GdiplusStartup");
  // The token is read after the call has succeeded, as that is when GDI+ has written it.
  if (s && status == Gdiplus::Ok && token != nullptr) Add(s->tokens_, *token);
  return status;
}
VOID WINAPI CountGdiplusShutdown(ULONG_PTR token) {
  // Shutdown reports no result, so the token is struck out without a check.
  realGdiplusShutdown(token);
  Scope s("GdiplusShutdown");
  if (s) Remove(s->tokens_, token);
}
GpStatus WINGDIPAPI CountGdipCreateFromHDC(HDC dc, Gdiplus::GpGraphics** graphics) {
  return MadeGdiplus("GdipCreateFromHDC", realGdipCreateFromHDC(dc, graphics), graphics);
}
GpStatus WINGDIPAPI CountGdipDeleteGraphics(Gdiplus::GpGraphics* graphics) {
  return DeletedGdiplus("GdipDeleteGraphics", realGdipDeleteGraphics(graphics), graphics);
}
GpStatus WINGDIPAPI CountGdipCreateSolidFill(Gdiplus::ARGB colour, Gdiplus::GpSolidFill** brush) {
  return MadeGdiplus("GdipCreateSolidFill", realGdipCreateSolidFill(colour, brush), brush);
}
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
GpStatus WINGDIPAPI CountGdipCreateFontFamilyFromName(const WCHAR* name,
                                                      Gdiplus::GpFontCollection* collection,
                                                      Gdiplus::GpFontFamily** family) {
  return MadeGdiplus("GdipCreateFontFamilyFromName",
                     realGdipCreateFontFamilyFromName(name, collection, family), family);
}
GpStatus WINGDIPAPI CountGdipGetGenericFontFamilySansSerif(Gdiplus::GpFontFamily** family) {
  // Counting per pointer matters if GDI+ returns the same family object to several callers: two
  // gets then need two deletes before the entry goes.
  return MadeGdiplus("GdipGetGenericFontFamilySansSerif",
                     realGdipGetGenericFontFamilySansSerif(family), family);
}
GpStatus WINGDIPAPI CountGdipDeleteFontFamily(Gdiplus::GpFontFamily* family) {
  return DeletedGdiplus("GdipDeleteFontFamily", realGdipDeleteFontFamily(family), family);
}
GpStatus WINGDIPAPI CountGdipCreateStringFormat(INT flags, LANGID language,
                                                Gdiplus::GpStringFormat** format) {
  return MadeGdiplus("GdipCreateStringFormat",
                     realGdipCreateStringFormat(flags, language, format), format);
}
GpStatus WINGDIPAPI CountGdipDeleteStringFormat(Gdiplus::GpStringFormat* format) {
  return DeletedGdiplus("GdipDeleteStringFormat", realGdipDeleteStringFormat(format), format);
}

// Heap blocks: the C runtime's and GDI+'s own allocator.
void* Allocated(const char* function, void* block, size_t bytes) {
  Scope s(function);
  if (s && block != nullptr) s->heap_[block] = bytes;
  return block;
}
// Strikes out a block. Freeing null is allowed and counts as a call but changes nothing else.
void Freed(const char* function, void* block) {
  Scope s(function);
  if (s && block != nullptr) s->heap_.erase(block);
}
void* WINGDIPAPI CountGdipAlloc(size_t bytes) {
  return Allocated("GdipAlloc", realGdipAlloc(bytes), bytes);
}
void WINGDIPAPI CountGdipFree(void* block) {
  // Struck out before the block is really freed. In the other order another thread could be given
  // the same address and book it in between, and this erase would then lose the new block.
  Freed("GdipFree", block);
  realGdipFree(block);
}
void* __cdecl CountMalloc(size_t bytes) { return Allocated("malloc", realMalloc(bytes), bytes); }
void* __cdecl CountCalloc(size_t count, size_t bytes) {
  // The product is stored only if the real call returned a block.
  return Allocated("calloc", realCalloc(count, bytes), count * bytes);
}
void* __cdecl CountRealloc(void* block, size_t bytes) {
  void* moved = realRealloc(block, bytes);
  // The old block is gone if a new one came back or if the size was 0, which frees it. If null
  // came back for a non-zero size, the call failed and the old block lives on, so it stays on the
  // books.
  if (moved != nullptr || bytes == 0) Freed("realloc", block);
  // Must follow the removal: a block that grows in place from 100 to 200 bytes keeps its address,
  // and the erase would otherwise strike out the new entry.
  return Allocated("realloc", moved, bytes);
}
void __cdecl CountFree(void* block) {
  Freed("free", block);
  realFree(block);
}
char* __cdecl CountStrdup(const char* text) {
  char* copy = realStrdup(text);
  // The size includes the terminating zero, so a copy of "abc" counts as 4 bytes.
  Allocated("_strdup", copy, copy != nullptr ? std::strlen(copy) + 1 : 0);
  return copy;
}

// One function to redirect: where it is imported from, what replaces it and where its real address
// is kept. The last is the address of the matching real pointer, through which the wrapper calls.
struct Hook {
  const char* dll;
  const char* name;
  void* wrapper;
  void** real;
  std::vector<void**> slots;  // the import table entries now pointing at the wrapper
};

// Both pointers are deduced as the same type, so a wrapper whose signature or calling convention
// differs from the real function does not compile. The casts to void* would otherwise hide such a
// mismatch.
template <typename Function>
Hook MakeHook(const char* dll, const char* name, Function wrapper, Function* real) {
  return Hook{dll, name, reinterpret_cast<void*>(wrapper), reinterpret_cast<void**>(real), {}};
}

// The table is built on first use and lives on between counters, so the slots of one counter must
// be cleared before the next collects its own. To count another function, add a wrapper, a real
// pointer and a line here.
std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks = {
      MakeHook("user32.dll", "CreateWindowExA", &CountCreateWindowExA, &realCreateWindowExA),
      MakeHook("user32.dll", "DestroyWindow", &CountDestroyWindow, &realDestroyWindow),
      MakeHook("user32.dll", "SetTimer", &CountSetTimer, &realSetTimer),
      MakeHook("user32.dll", "KillTimer", &CountKillTimer, &realKillTimer),
      MakeHook("user32.dll", "SetPropA", &CountSetPropA, &realSetPropA),
      MakeHook("user32.dll", "RemovePropA", &CountRemovePropA, &realRemovePropA),
      MakeHook("user32.dll", "RegisterClassExA", &CountRegisterClassExA, &realRegisterClassExA),
      MakeHook("user32.dll", "UnregisterClassA", &CountUnregisterClassA, &realUnregisterClassA),
      MakeHook("user32.dll", "GetDC", &CountGetDC, &realGetDC),
      MakeHook("user32.dll", "ReleaseDC", &CountReleaseDC, &realReleaseDC),
      MakeHook("gdi32.dll", "CreateSolidBrush", &CountCreateSolidBrush, &realCreateSolidBrush),
      MakeHook("gdi32.dll", "CreateCompatibleDC", &CountCreateCompatibleDC,
               &realCreateCompatibleDC),
      MakeHook("gdi32.dll", "CreateCompatibleBitmap", &CountCreateCompatibleBitmap,
               &realCreateCompatibleBitmap),
      MakeHook("gdi32.dll", "CreateFontA", &CountCreateFontA, &realCreateFontA),
      MakeHook("gdi32.dll", "DeleteObject", &CountDeleteObject, &realDeleteObject),
      MakeHook("gdi32.dll", "DeleteDC", &CountDeleteDC, &realDeleteDC),
      MakeHook("gdiplus.dll", "GdiplusStartup", &CountGdiplusStartup, &realGdiplusStartup),
      MakeHook("gdiplus.dll", "GdiplusShutdown", &CountGdiplusShutdown, &realGdiplusShutdown),
      MakeHook("gdiplus.dll", "GdipCreateFromHDC", &CountGdipCreateFromHDC,
               &realGdipCreateFromHDC),
      MakeHook("gdiplus.dll", "GdipDeleteGraphics", &CountGdipDeleteGraphics,
               &realGdipDeleteGraphics),
      MakeHook("gdiplus.dll", "GdipCreateSolidFill", &CountGdipCreateSolidFill,
               &realGdipCreateSolidFill),
      MakeHook("gdiplus.dll", "GdipCloneBrush", &CountGdipCloneBrush, &realGdipCloneBrush),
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
      MakeHook("gdiplus.dll", "GdipAlloc", &CountGdipAlloc, &realGdipAlloc),
      MakeHook("gdiplus.dll", "GdipFree", &CountGdipFree, &realGdipFree),
      MakeHook("msvcrt.dll", "malloc", &CountMalloc, &realMalloc),
      MakeHook("msvcrt.dll", "calloc", &CountCalloc, &realCalloc),
      MakeHook("msvcrt.dll", "realloc", &CountRealloc, &realRealloc),
      MakeHook("msvcrt.dll", "free", &CountFree, &realFree),
      MakeHook("msvcrt.dll", "_strdup", &CountStrdup, &realStrdup),
  };
  return hooks;
}

// Import entries can lie on a read-only page, where a plain store would fault. The page is made
// writable for the store and then gets its former protection back.
void Write(void** slot, void* value) {
  DWORD old = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  *slot = value;
  VirtualProtect(slot, sizeof *slot, old, &old);
}

// Calls visit(dll, function, entry) for every import of the module by name.
template <typename Visit>
void ForEachImport(HMODULE module, Visit visit) {
  // A module handle is the address at which the image is mapped, and the offsets in its headers
  // are relative to it.
  auto* base = reinterpret_cast<BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // No import directory, so there is nothing to visit.
  if (imports.VirtualAddress == 0) return;
  for (auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    // Without the name table the bound addresses cannot be told apart.
    if (d->OriginalFirstThunk == 0) continue;
    const char* dll = reinterpret_cast<const char*>(base + d->Name);
    // Two parallel tables: the first still holds the names, while the loader has overwritten the
    // second with the addresses. They are stepped together, so entry n of one belongs to entry n
    // of the other, and a zero ends the walk.
    const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
    auto* entries = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++entries) {
      // An import by ordinal has no name to compare. The loop's step still advances both tables.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      visit(dll, reinterpret_cast<const char*>(byName->Name),
            reinterpret_cast<void**>(&entries->u1.Function));
    }
  }
}

}  // namespace

// Heap bytes need no test of their own, as they are summed over the same blocks that are counted.
bool DllResourceCounter::Live::none() const { return noHandles() && heapBlocks == 0; }

// Leaves the heap out, so a caller can demand that all handles are gone while the module's
// run-time still keeps a few blocks.
bool DllResourceCounter::Live::noHandles() const {
  return windows == 0 && timers == 0 && properties == 0 && classes == 0 && windowDcs == 0 &&
         gdi == 0 && gdiplus == 0 && gdiplusTokens == 0;
}

std::string DllResourceCounter::Live::Describe() const {
  std::ostringstream out;
  out << "windows " << windows << ", timers " << timers << ", properties " << properties
      << ", classes " << classes << ", window DCs " << windowDcs << ", GDI " << gdi
      << ", GDI+ " << gdiplus << ", GDI+ tokens " << gdiplusTokens << ", heap blocks "
      << heapBlocks << " (" << heapBytes << " bytes)";
  return out.str();
}

DllResourceCounter::DllResourceCounter(HMODULE module) : tally_(std::make_unique<Tally>()) {
  // A counter that stops here has an empty tally: it reports zeros, and its destructor touches
  // nothing.
  if (active != nullptr || module == nullptr) return;  // one at a time
  // The first pass only collects. Every real pointer must be set before any entry is redirected,
  // since a wrapper may be called from another thread as soon as its entry changes.
  ForEachImport(module, [](const char* dll, const char* name, void** slot) {
    for (Hook& hook : Hooks()) {
      // DLL names are compared without regard to case, as import tables spell them differently;
      // exported function names are case-sensitive.
      if (lstrcmpiA(dll, hook.dll) != 0 || std::strcmp(name, hook.name) != 0) continue;
      *hook.real = *slot;
      // A function may be imported through more than one entry, and each of them has to be
      // redirected and later restored.
      hook.slots.push_back(slot);
    }
  });
  // Set before the first entry is redirected, so that the first call through a wrapper is already
  // booked.
  active = tally_.get();
  for (Hook& hook : Hooks()) {
    for (void** slot : hook.slots) Write(slot, hook.wrapper);
  }
}

DllResourceCounter::~DllResourceCounter() {
  // A counter that was never installed must not undo the hooks of the one that is.
  if (!installed()) return;
  // The entries go back first, so new calls reach the real functions directly while the tally is
  // still there for wrappers already under way.
  for (Hook& hook : Hooks()) {
    for (void** slot : hook.slots) Write(slot, *hook.real);
    hook.slots.clear();
  }
  // Waits for a wrapper that is just booking. A wrapper that reads the pointer after this finds
  // null and skips the books.
  EnterCriticalSection(&tally_->lock);
  active = nullptr;
  LeaveCriticalSection(&tally_->lock);
}

// Sums up the books under the lock, so the figures belong to one moment.
DllResourceCounter::Live DllResourceCounter::live() const {
  const Tally& t = *tally_;
  EnterCriticalSection(&tally_->lock);
  Live l;
  // A child window goes with its parent without a DestroyWindow call by the module, so its entry
  // can outlive it. Windows, and the timers and properties attached to them, therefore count only
  // while the window exists.
  for (const auto& w : t.windows_) l.windows += IsWindow(w.first) ? w.second : 0;
  for (const auto& m : t.timers_) l.timers += IsWindow(m.first.first) ? m.second : 0;
  for (const auto& p : t.properties_) l.properties += IsWindow(p.first.first) ? p.second : 0;
  for (const auto& c : t.classes_) l.classes += c.second;
  for (const auto& d : t.windowDcs_) l.windowDcs += d.second;
  for (const auto& g : t.gdi_) l.gdi += g.second;
  for (const auto& g : t.gdiplus_) l.gdiplus += g.second;
  for (const auto& k : t.tokens_) l.gdiplusTokens += k.second;
  // Here the number of entries is the count and the values are the sizes: blocks of 100 and 28
  // bytes give 2 blocks and 128 bytes.
  l.heapBlocks = static_cast<int>(t.heap_.size());
  for (const auto& h : t.heap_) l.heapBytes += h.second;
  LeaveCriticalSection(&tally_->lock);
  return l;
}

// A function that was never called gives 0, and so does one that is not hooked; hooked() tells the
// two apart.
int DllResourceCounter::calls(const std::string& function) const {
  EnterCriticalSection(&tally_->lock);
  const auto found = tally_->calls_.find(function);
  const int n = found == tally_->calls_.end() ? 0 : found->second;
  LeaveCriticalSection(&tally_->lock);
  return n;
}

// True only if this counter is installed and the module imports the function by name. Checking it
// first shows that a later count of zero means no calls and not a function that went unobserved.
bool DllResourceCounter::hooked(const std::string& function) const {
  if (!installed()) return false;
  for (const Hook& hook : Hooks()) {
    if (function == hook.name) return !hook.slots.empty();
  }
  return false;
}

// Compares addresses, because another counter may be the active one.
bool DllResourceCounter::installed() const { return active != nullptr && active == tally_.get(); }

}  // namespace quelmar_test
