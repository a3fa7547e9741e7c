#pragma once
// Counts the heap and lock calls this program makes while armed. The program's own
// malloc family, operator new and delete and the pthread lock functions replace the C
// library's (they forward to it), so every call from the plug-in's code, the C++
// runtime included, passes through here.
//
// Threads: counts come from every thread; arm and read on one.
#include <cstdint>

namespace quelmar_test {

class CallCounter {
 public:
  struct Counts {
    int64_t allocations;  // malloc, calloc, realloc, the aligned ones, operator new
    int64_t frees;        // free, operator delete
    int64_t locks;        // mutex, read-write lock, spin lock, condition and semaphore waits
    int64_t unlocks;
  };

  // Counting starts from zero.
  static void Arm() noexcept;
  static void Disarm() noexcept;
  static Counts counts() noexcept;
};

}  // namespace quelmar_test
