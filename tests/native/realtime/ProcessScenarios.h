#pragma once
// Blocks for every path through Process, prepared up front so that feeding them takes
// nothing but the Process calls themselves: every format, in place, without input or
// output samples, without a format bit, pins longer than the block, hostile values and
// full-scale runs that count clips.
#include <cstdint>
#include <string>
#include <vector>

#include "measure/PinBuffer.h"
#include "support/HostedEffect.h"

namespace quelmar_test {

class ProcessScenarios {
 public:
  explicit ProcessScenarios(int32_t blockLength);
  ProcessScenarios(const ProcessScenarios&) = delete;
  ProcessScenarios& operator=(const ProcessScenarios&) = delete;

  // calls Process calls, cycling through the scenarios; the number of calls whose
  // result was not 1.
  int RunBlocks(HostedEffect& effect, int calls) noexcept;
  size_t size() const { return scenarios_.size(); }
  const std::string& name(size_t i) const { return scenarios_[i].name; }

 private:
  struct Scenario {
    std::string name;
    std::vector<unsigned char> in[2];
    std::vector<unsigned char> out[2];
    quelmar::PinBuffer inPin[2];
    quelmar::PinBuffer outPin[2];
  };

  std::vector<Scenario> scenarios_;
};

}  // namespace quelmar_test
