#pragma once
// Every callback an effect makes to its host, in order, with a copy of the record it
// handed over. Written from whichever thread the effect calls on, read by the tests.
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace refhost {

struct HostCall {
  const void* effect;  // the effect pointer the call came with
  int32_t op;
  int32_t value;
  uintptr_t data;              // the data pointer as a number (GetStreamParam passes 1)
  std::vector<uint8_t> bytes;  // the record behind data as handed over, when the op has one
  std::thread::id thread;
};

class CallLog {
 public:
  void Record(HostCall call);
  std::vector<HostCall> Snapshot() const;
  // The calls recorded from position first on.
  std::vector<HostCall> Since(size_t first) const;
  std::vector<int32_t> Ops() const;
  size_t size() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<HostCall> calls_;
};

// The operation codes of a list of calls, for comparing call orders.
std::vector<int32_t> OpsOf(const std::vector<HostCall>& calls);

}  // namespace refhost
