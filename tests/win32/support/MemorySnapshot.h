#pragma once
// The process's memory as the system sees it, for growth checks over many cycles: the
// private bytes (committed memory of its own) and the bytes in use in all its heaps.
#include <cstddef>
#include <cstdint>

namespace quelmar_test {

struct MemorySnapshot {
  int64_t privateBytes = 0;          // committed private pages, from the address space
  int64_t reportedPrivateBytes = 0;  // what GetProcessMemoryInfo says (0 under Wine)
  int64_t heapBusyBytes = 0;
  int64_t heapBusyBlocks = 0;

  static MemorySnapshot Take();
};

}  // namespace quelmar_test
