// A host scans its plug-ins: it loads each library, asks its name and frees it again,
// and does the same on every rescan. A library must give back at unload what it took at
// load, or the host's process grows by that much on every load. Each library here is
// loaded and freed more than a thousand times, with no effect created, and the process's
// committed private memory, its heap blocks and its open handles are compared from the
// end of a warm-up to the end of the run.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/MemorySnapshot.h"
#include "support/TestEnvironment.h"

namespace {

using quelmar_test::MemorySnapshot;

// The first loads bring in the system DLLs a library imports and let them settle.
constexpr int kWarmUpCycles = 20;
// More loads than a process has TLS indices (1,088): a library that keeps one per load
// makes a load fail before the end.
constexpr int kCycles = 1200;
// What a thousand loads may add to the process, in committed memory and in heap bytes.
constexpr int64_t kAllowedPerThousandLoads = 512 * 1024;
// Handles the system may open on its own while the run goes on; a library keeping one
// per load would show 1,200.
constexpr int kAllowedHandles = 4;

// Wine answers 0 to GetProcessHandleCount; asking after every handle value in turn
// counts the open ones instead.
int OpenHandles() {
  int open = 0;
  DWORD flags = 0;
  for (uintptr_t value = 4; value < (1u << 16); value += 4) {
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++open;
  }
  return open;
}

// A scanning host's call between load and free: the plug-in's name and pins, without an
// effect.
using DefProps = void(__stdcall*)(char* name, int32_t* value, int32_t* record);

bool AskQuelmarsName(HMODULE module) {
  const auto defProps =
      reinterpret_cast<DefProps>(reinterpret_cast<void*>(GetProcAddress(module, "UJVORKDefProps")));
  if (defProps == nullptr) return false;
  char name[64] = {};
  int32_t value = 0;
  int32_t record[8] = {};
  defProps(name, &value, record);
  return std::strcmp(name, "Quelmar") == 0 && record[0] == 2 && record[1] == 2;
}

bool NoCall(HMODULE) { return true; }

struct Growth {
  int cycles = 0;
  int failedLoads = 0;
  int failedCalls = 0;
  int stillMapped = 0;  // frees after which the image was still in the address space
  int64_t privateBytes = 0;
  int64_t heapBytes = 0;
  int64_t heapBlocks = 0;
  int handles = 0;

  int64_t PerThousandLoads(int64_t bytes) const { return cycles > 0 ? bytes * 1000 / cycles : 0; }
};

// Loads and frees the library `cycles` times, with `call` between; counts a load that
// fails, a call that answers wrongly and a free that leaves the image mapped (a library
// that pinned itself would cost nothing more per load and prove nothing).
Growth ReloadMany(const std::string& path, int cycles, bool (*call)(HMODULE)) {
  Growth growth;
  const auto cycle = [&] {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
      ++growth.failedLoads;
      return false;
    }
    if (!call(module)) ++growth.failedCalls;
    FreeLibrary(module);
    MEMORY_BASIC_INFORMATION region = {};
    if (VirtualQuery(module, &region, sizeof region) == sizeof region && region.Type == MEM_IMAGE) {
      ++growth.stillMapped;
    }
    return true;
  };
  for (int i = 0; i < kWarmUpCycles; ++i) {
    if (!cycle()) return growth;
  }
  const MemorySnapshot before = MemorySnapshot::Take();
  const int handlesBefore = OpenHandles();
  for (; growth.cycles < cycles; ++growth.cycles) {
    if (!cycle()) break;
  }
  const MemorySnapshot after = MemorySnapshot::Take();
  growth.handles = OpenHandles() - handlesBefore;
  growth.privateBytes = after.privateBytes - before.privateBytes;
  growth.heapBytes = after.heapBusyBytes - before.heapBusyBytes;
  growth.heapBlocks = after.heapBusyBlocks - before.heapBusyBlocks;
  return growth;
}

void Print(const char* library, const Growth& growth) {
  std::printf(
      "%-28s %5d loads: private %+10lld B, heap %+10lld B in %+6lld blocks, handles %+5d;"
      " per 1,000 loads: private %+10lld B, heap %+10lld B\n",
      library, growth.cycles, static_cast<long long>(growth.privateBytes),
      static_cast<long long>(growth.heapBytes), static_cast<long long>(growth.heapBlocks),
      growth.handles, static_cast<long long>(growth.PerThousandLoads(growth.privateBytes)),
      static_cast<long long>(growth.PerThousandLoads(growth.heapBytes)));
  std::fflush(stdout);
}

std::string LibraryPath(const char* argument) {
  const std::string path = testenv::Path(argument);
  if (path.empty()) ADD_FAILURE() << "no --" << argument << "=PATH argument";
  return path;
}

// Loads and frees the library given as --argument=PATH kCycles times, with `call` between.
void ExpectReloadsKeepNothing(const char* argument, const char* label, bool (*call)(HMODULE)) {
  const std::string path = LibraryPath(argument);
  if (path.empty()) return;
  const Growth growth = ReloadMany(path, kCycles, call);
  Print(label, growth);
  EXPECT_EQ(growth.failedLoads, 0) << "a load failed after " << growth.cycles << " loads";
  EXPECT_EQ(growth.cycles, kCycles);
  EXPECT_EQ(growth.failedCalls, 0);
  EXPECT_EQ(growth.stillMapped, 0) << "the library stayed loaded after FreeLibrary";
  EXPECT_LT(growth.PerThousandLoads(growth.privateBytes), kAllowedPerThousandLoads);
  EXPECT_LT(growth.PerThousandLoads(growth.heapBytes), kAllowedPerThousandLoads);
  EXPECT_LE(growth.handles, kAllowedHandles);
}

// What the measurement itself costs, and the system's share of a load and a free.
TEST(Reload, PlainLibraryKeepsNothing) {
  ExpectReloadsKeepNothing("plain-dll", "plain C library", NoCall);
}

// GDI+, which the DLL imports and the test program does not, comes and goes with it.
TEST(Reload, QuelmarGivesBackWhatItTookAtLoad) {
  ExpectReloadsKeepNothing("quelmar-dll", "quelmar.dll", AskQuelmarsName);
}

// The run-time alone, with the plug-in's release: a regression in the release shows here
// apart from anything the plug-in's own code might keep.
TEST(Reload, RuntimeWithItsReleaseGivesBackWhatItTookAtLoad) {
  ExpectReloadsKeepNothing("runtime-dll", "C++ run-time, released", NoCall);
}

// The same run-time without the release keeps its exception pool (18,944 bytes), its
// loading thread's state and that state's two handles on every load; fewer loads here, as
// each also keeps a TLS index. This shows both that the fault is there without the release
// and that the measurement sees it.
TEST(Reload, RuntimeWithoutItsReleaseKeepsItsPoolAndThreadStatePerLoad) {
  const std::string path = LibraryPath("unreleased-runtime-dll");
  if (path.empty()) return;
  constexpr int kFewCycles = 200;
  const Growth growth = ReloadMany(path, kFewCycles, NoCall);
  Print("C++ run-time, unreleased", growth);
  ASSERT_EQ(growth.cycles, kFewCycles);
  EXPECT_EQ(growth.stillMapped, 0);
  EXPECT_GE(growth.heapBytes, int64_t{18944} * kFewCycles);
  EXPECT_GE(growth.PerThousandLoads(growth.privateBytes), int64_t{10} * 1024 * 1024);
  EXPECT_GE(growth.handles, 2 * kFewCycles);
}

}  // namespace
