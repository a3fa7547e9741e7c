#include "support/MemorySnapshot.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace quelmar_test {

MemorySnapshot MemorySnapshot::Take() {
  MemorySnapshot s;
  // Wine answers 0 for the private usage of GetProcessMemoryInfo; the address space
  // itself says what is committed.
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof counters;
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters)) {
    s.reportedPrivateBytes = static_cast<int64_t>(counters.PrivateUsage);
  }
  MEMORY_BASIC_INFORMATION region = {};
  for (auto* at = static_cast<const BYTE*>(nullptr);
       VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      s.privateBytes += static_cast<int64_t>(region.RegionSize);
    }
    if (region.RegionSize == 0) break;
  }
  // The list is read before any heap is locked; a heap made in between is left out.
  std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
  heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
  for (HANDLE heap : heaps) {
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
        s.heapBusyBytes += entry.cbData;
        ++s.heapBusyBlocks;
      }
    }
    HeapUnlock(heap);
  }
  return s;
}

}  // namespace quelmar_test
