/*
 * Keeps books of what one module creates and destroys by standing between the module and the
 * system functions it imports. Install points the import entries at wrappers; a wrapper calls the
 * real function through a saved pointer, then books the call and its result in the active Tally
 * through a Scope, which holds the lock. The freeing wrappers book first and call afterwards. The
 * constructor makes a Tally active before redirecting, and the destructor restores the entries
 * before it clears the active pointer. Reading the totals takes the same lock and adds the figures
 * of the GDI counter.
 */
#include "support/DllResourceCounter.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "ui/toolkit/GdiPlus.h"

namespace quelmar_test {

namespace {

namespace gp = Gdiplus::DllExports;

// Adds one to a handle's count, or takes one away and forgets it at zero.
template <typename Key>
void Add(std::map<Key, int>& live, const Key& key) {
  // A key not yet in the map starts at zero, so its first count is 1.
  ++live[key];
}
template <typename Key>
void Remove(std::map<Key, int>& live, const Key& key) {
  const auto found = live.find(key);
  // A key that is not booked, such as a handle made before the entries were redirected, is
  // ignored, so no count drops below zero.
  if (found == live.end()) return;
  if (--found->second == 0) live.erase(found);
}

// Windows compares class and property names without regard to case, so names are folded before
// they become keys: "MyClass" registered and "MYCLASS" unregistered meet in one entry. Only A to Z
// change, and null gives an empty string.
std::string Lower(const char* text) {
  std::string out = text != nullptr ? text : "";
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

}  // namespace

// The maps hold an entry only while its object is booked as live, except calls_, which only grows.
// Access goes through the lock, since wrappers may run on several threads while a test reads the
// totals.
struct DllResourceCounter::Tally {
  Tally() { InitializeCriticalSection(&lock); }
  ~Tally() { DeleteCriticalSection(&lock); }
  Tally(const Tally&) = delete;
  Tally& operator=(const Tally&) = delete;

  CRITICAL_SECTION lock;
  std::map<HWND, int> windows_;
  std::map<std::pair<HWND, UINT_PTR>, int> timers_;
  std::map<std::pair<HWND, std::string>, int> properties_;
  std::map<std::string, int> classes_;
  std::map<HDC, int> windowDcs_;
  std::map<ULONG_PTR, int> tokens_;
  // Maps a block's address to its size in bytes, not to a count, because an address can belong to
  // one live block at a time.
  std::map<const void*, size_t> heap_;
  std::map<std::string, int> calls_;
};

namespace {

using Tally = DllResourceCounter::Tally;
Tally* active = nullptr;  // the books of the installed counter

// The wrappers' way into the active books, under their lock.
class Scope {
 public:
  // The active pointer is read once and kept, so the destructor leaves the same lock that was
  // entered here. The call is counted at this point, before the wrapper looks at the result, so
  // failed calls count too. With no active books the object tests false and the wrapper just
  // passes the call on.
  explicit Scope(const char* function) : tally_(active) {
    if (tally_ == nullptr) return;
    EnterCriticalSection(&tally_->lock);
    ++tally_->calls_[function];
  }
  ~Scope() {
    if (tally_ != nullptr) LeaveCriticalSection(&tally_->lock);
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  Tally* operator->() const { return tally_; }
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
decltype(&Gdiplus::GdiplusStartup) realGdiplusStartup = nullptr;
decltype(&Gdiplus::GdiplusShutdown) realGdiplusShutdown = nullptr;
decltype(&gp::GdipAlloc) realGdipAlloc = nullptr;
decltype(&gp::GdipFree) realGdipFree = nullptr;
decltype(&std::malloc) realMalloc = nullptr;
decltype(&std::calloc) realCalloc = nullptr;
decltype(&std::realloc) realRealloc = nullptr;
decltype(&std::free) realFree = nullptr;
char* (*realStrdup)(const char*) = nullptr;

// USER.
HWND WINAPI CountCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR name, DWORD style, int x,
                                 int y, int width, int height, HWND parent, HMENU menu,
                                 HINSTANCE instance, LPVOID param) {
  // Not under the lock: creation sends messages that may come back into the module.
  const HWND window = realCreateWindowExA(exStyle, className, name, style, x, y, width, height,
                                          parent, menu, instance, param);
  Scope s("CreateWindowExA");
  if (s && window != nullptr) Add(s->windows_, window);
  return window;
}
BOOL WINAPI CountDestroyWindow(HWND window) {
  const BOOL ok = realDestroyWindow(window);
  Scope s("DestroyWindow");
  // Only a successful destruction is booked; after a failure the window still counts as live.
  if (s && ok) Remove(s->windows_, window);
  return ok;
}
UINT_PTR WINAPI CountSetTimer(HWND window, UINT_PTR id, UINT ms, TIMERPROC proc) {
  const UINT_PTR result = realSetTimer(window, id, ms, proc);
  Scope s("SetTimer");
  // For a null window the system chooses the identifier and returns it, and KillTimer is later
  // given that value, so the result is the key. If SetTimer(nullptr, 0, ...) returns 7, the key is
  // (null, 7). For a real window the key uses the caller's id.
  if (s && result != 0) {
    // Setting a timer that runs replaces it: one timer per window and identifier.
    const auto key = std::make_pair(window, window != nullptr ? id : result);
    // Assigned rather than added: setting timer 5 of a window twice leaves a count of 1, which a
    // single KillTimer clears.
    s->timers_[key] = 1;
  }
  return result;
}
BOOL WINAPI CountKillTimer(HWND window, UINT_PTR id) {
  const BOOL ok = realKillTimer(window, id);
  Scope s("KillTimer");
  if (s && ok) s->timers_.erase(std::make_pair(window, id));
  return ok;
}
BOOL WINAPI CountSetPropA(HWND window, LPCSTR name, HANDLE data) {
  const BOOL ok = realSetPropA(window, name, data);
  Scope s("SetPropA");
  // Setting a property again replaces its data, so the count stays at 1 however often it is set.
  if (s && ok) s->properties_[std::make_pair(window, Lower(name))] = 1;
  return ok;
}
HANDLE WINAPI CountRemovePropA(HWND window, LPCSTR name) {
  const HANDLE data = realRemovePropA(window, name);
  Scope s("RemovePropA");
  // Erased whatever was returned, because null can also be the stored data. After the call the
  // window has no such property in either case, and erasing a key that is absent does nothing.
  if (s) s->properties_.erase(std::make_pair(window, Lower(name)));
  return data;
}
ATOM WINAPI CountRegisterClassExA(const WNDCLASSEXA* wc) {
  const ATOM atom = realRegisterClassExA(wc);
  Scope s("RegisterClassExA");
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
  // GetDC can return the same handle again, for instance for a window with its own device context,
  // so handles are counted: two calls give 2, and two releases are needed to clear it.
  if (s && dc != nullptr) Add(s->windowDcs_, dc);
  return dc;
}
int WINAPI CountReleaseDC(HWND window, HDC dc) {
  const int released = realReleaseDC(window, dc);
  Scope s("ReleaseDC");
  if (s && released != 0) Remove(s->windowDcs_, dc);
  return released;
}

// GDI+ start-up tokens.
Gdiplus::Status WINAPI CountGdiplusStartup(ULONG_PTR* token,
                                           const Gdiplus::GdiplusStartupInput* input,
                                           Gdiplus::GdiplusStartupOutput* output) {
  const Gdiplus::Status status = realGdiplusStartup(token, input, output);
  Scope s("GdiplusStartup");
  // The token is read only after a successful start, when GDI+ has filled it in.
  if (s && status == Gdiplus::Ok && token != nullptr) Add(s->tokens_, *token);
  return status;
}
VOID WINAPI CountGdiplusShutdown(ULONG_PTR token) {
  realGdiplusShutdown(token);
  Scope s("GdiplusShutdown");
  if (s) Remove(s->tokens_, token);
}

// Heap blocks: the C runtime's and GDI+'s own allocator.
void* Allocated(const char* function, void* block, size_t bytes) {
  Scope s(function);
  // A failed allocation adds to the calls but not to the blocks. Assignment gives a reused address
  // its new size.
  if (s && block != nullptr) s->heap_[block] = bytes;
  return block;
}
void Freed(const char* function, void* block) {
  Scope s(function);
  // Freeing null is legal and counts as a call only; a block allocated before the counter was
  // installed is not in the map, and erasing it changes nothing.
  if (s && block != nullptr) s->heap_.erase(block);
}
void* WINGDIPAPI CountGdipAlloc(size_t bytes) {
  return Allocated("GdipAlloc", realGdipAlloc(bytes), bytes);
}
void WINGDIPAPI CountGdipFree(void* block) {
  // Booked before the real free: once the block is released, another thread may receive the same
  // address and book it, and a later erase would drop that new block.
  Freed("GdipFree", block);
  realGdipFree(block);
}
void* __cdecl CountMalloc(size_t bytes) { return Allocated("malloc", realMalloc(bytes), bytes); }
void* __cdecl CountCalloc(size_t count, size_t bytes) {
  // If the product overflows, calloc fails and returns null, so the wrapped size is not booked.
  return Allocated("calloc", realCalloc(count, bytes), count * bytes);
}
void* __cdecl CountRealloc(void* block, size_t bytes) {
  void* moved = realRealloc(block, bytes);
  // A failed resize returns null and leaves the old block allocated, so its entry must stay. A
  // size of zero also returns null but has freed the block, so then the entry goes.
  if (moved != nullptr || bytes == 0) Freed("realloc", block);
  return Allocated("realloc", moved, bytes);
}
void __cdecl CountFree(void* block) {
  // Taken off the books before the address can be handed out again, as in CountGdipFree.
  Freed("free", block);
  realFree(block);
}
char* __cdecl CountStrdup(const char* text) {
  char* copy = realStrdup(text);
  // The size includes the terminator: a copy of "abc" is booked as 4 bytes. A failed copy is null
  // and must not be measured.
  Allocated("_strdup", copy, copy != nullptr ? std::strlen(copy) + 1 : 0);
  return copy;
}

// Points the module's entries of every counted function at its wrapper.
void Install(ImportTable& table, std::set<std::string>& hooked) {
  // A name enters the hooked set only if at least one import entry was changed, so functions the
  // module does not import are left out and hooked() answers false for them.
  const auto hook = [&](const char* dll, const char* name, auto wrapper, auto* real) {
    if (table.Redirect(dll, name, wrapper, real) > 0) hooked.insert(name);
  };
  hook("user32.dll", "CreateWindowExA", &CountCreateWindowExA, &realCreateWindowExA);
  hook("user32.dll", "DestroyWindow", &CountDestroyWindow, &realDestroyWindow);
  hook("user32.dll", "SetTimer", &CountSetTimer, &realSetTimer);
  hook("user32.dll", "KillTimer", &CountKillTimer, &realKillTimer);
  hook("user32.dll", "SetPropA", &CountSetPropA, &realSetPropA);
  hook("user32.dll", "RemovePropA", &CountRemovePropA, &realRemovePropA);
  hook("user32.dll", "RegisterClassExA", &CountRegisterClassExA, &realRegisterClassExA);
  hook("user32.dll", "UnregisterClassA", &CountUnregisterClassA, &realUnregisterClassA);
  hook("user32.dll", "GetDC", &CountGetDC, &realGetDC);
  hook("user32.dll", "ReleaseDC", &CountReleaseDC, &realReleaseDC);
  hook("gdiplus.dll", "GdiplusStartup", &CountGdiplusStartup, &realGdiplusStartup);
  hook("gdiplus.dll", "GdiplusShutdown", &CountGdiplusShutdown, &realGdiplusShutdown);
  hook("gdiplus.dll", "GdipAlloc", &CountGdipAlloc, &realGdipAlloc);
  hook("gdiplus.dll", "GdipFree", &CountGdipFree, &realGdipFree);
  hook("msvcrt.dll", "malloc", &CountMalloc, &realMalloc);
  hook("msvcrt.dll", "calloc", &CountCalloc, &realCalloc);
  hook("msvcrt.dll", "realloc", &CountRealloc, &realRealloc);
  hook("msvcrt.dll", "free", &CountFree, &realFree);
  hook("msvcrt.dll", "_strdup", &CountStrdup, &realStrdup);
}

}  // namespace

bool DllResourceCounter::Live::none() const { return noHandles() && heapBlocks == 0; }

bool DllResourceCounter::Live::noHandles() const {
  return windows == 0 && timers == 0 && properties == 0 && classes == 0 && windowDcs == 0 &&
         gdi == 0 && gdiplus == 0 && gdiplusTokens == 0;
}

std::string DllResourceCounter::Live::Describe() const {
  std::ostringstream out;
  out << "windows " << windows << ", timers " << timers << ", properties " << properties
      << ", classes " << classes << ", window DCs " << windowDcs << ", GDI " << gdi << ", GDI+ "
      << gdiplus << ", GDI+ tokens " << gdiplusTokens << ", heap blocks " << heapBlocks << " ("
      << heapBytes << " bytes)";
  return out.str();
}

// The member gdi_ is constructed, and redirects its own functions, before this body runs. An early
// return leaves this counter uninstalled: its books stay empty and installed() is false.
DllResourceCounter::DllResourceCounter(HMODULE module)
    : tally_(std::make_unique<Tally>()), table_(module), gdi_(module) {
  // One at a time; the GDI and GDI+ counter beside it is one too.
  if (active != nullptr || module == nullptr || !gdi_.installed()) return;
  // The books become active before the first entry is redirected, so a wrapper reached during
  // Install already finds them.
  active = tally_.get();
  Install(table_, hooked_);
}

DllResourceCounter::~DllResourceCounter() {
  // A counter that was not installed must not touch the active pointer, which may belong to
  // another one.
  if (active != tally_.get()) return;
  // Entries go back first so that new calls bypass the wrappers; only then does taking the lock
  // wait for a booking in progress. After this body the members are destroyed in reverse order,
  // gdi_ first and tally_ last.
  table_.Restore();
  EnterCriticalSection(&tally_->lock);  // a wrapper still inside finishes first
  active = nullptr;
  LeaveCriticalSection(&tally_->lock);
}

DllResourceCounter::Live DllResourceCounter::live() const {
  const Tally& t = *tally_;
  EnterCriticalSection(&tally_->lock);
  Live l;
  // Handles whose window is gone count as zero but stay in the map. A child window destroyed along
  // with its parent, with one timer still booked, adds nothing to either total.
  for (const auto& w : t.windows_) l.windows += IsWindow(w.first) ? w.second : 0;
  for (const auto& m : t.timers_) l.timers += IsWindow(m.first.first) ? m.second : 0;
  for (const auto& p : t.properties_) l.properties += IsWindow(p.first.first) ? p.second : 0;
  for (const auto& c : t.classes_) l.classes += c.second;
  for (const auto& d : t.windowDcs_) l.windowDcs += d.second;
  for (const auto& k : t.tokens_) l.gdiplusTokens += k.second;
  l.heapBlocks = static_cast<int>(t.heap_.size());
  for (const auto& h : t.heap_) l.heapBytes += h.second;
  LeaveCriticalSection(&tally_->lock);
  // Read after the lock is left, since gdi_ has a lock of its own. The two groups of figures are
  // therefore not taken at one instant if the module is running meanwhile.
  l.gdi = gdi_.liveGdi();
  l.gdiplus = gdi_.liveGdiplus();
  return l;
}

int DllResourceCounter::calls(const std::string& function) const {
  EnterCriticalSection(&tally_->lock);
  const auto found = tally_->calls_.find(function);
  const int n = found == tally_->calls_.end() ? 0 : found->second;
  LeaveCriticalSection(&tally_->lock);
  // The two counters hook different functions, so at most one of the terms is above zero and the
  // sum is the count for that name.
  return n + gdi_.calls(function);
}

bool DllResourceCounter::hooked(const std::string& function) const {
  return installed() && (hooked_.count(function) != 0 || gdi_.hooked(function));
}

bool DllResourceCounter::installed() const {
  // Both halves must be in place: these books active and the GDI counter beside them installed.
  return active != nullptr && active == tally_.get() && gdi_.installed();
}

}  // namespace quelmar_test
