#include "refhost/CallLog.h"

#include <utility>

namespace refhost {

void CallLog::Record(HostCall call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<HostCall> CallLog::Snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<HostCall> CallLog::Since(size_t first) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (first >= calls_.size()) return {};
  return std::vector<HostCall>(calls_.begin() + static_cast<std::ptrdiff_t>(first), calls_.end());
}

std::vector<int32_t> CallLog::Ops() const { return OpsOf(Snapshot()); }

size_t CallLog::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_.size();
}

void CallLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

std::vector<int32_t> OpsOf(const std::vector<HostCall>& calls) {
  std::vector<int32_t> ops;
  ops.reserve(calls.size());
  for (const HostCall& call : calls) ops.push_back(call.op);
  return ops;
}

}  // namespace refhost
