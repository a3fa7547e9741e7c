#pragma once
// What the command line asks for. A meter setting left unset comes from --state, or
// else from the plug-in's default at the file's sample rate.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace analyzer {

struct MeterOverrides {
  std::optional<double> windowSeconds;
  std::optional<double> peakRise;
  std::optional<double> peakFall;
  std::optional<double> rmsRise;
  std::optional<double> rmsFall;
  std::optional<int32_t> clipRun;
};

struct Options {
  bool help = false;
  bool quiet = false;
  bool failOnClip = false;
  int jobs = 0;           // 0: one per core
  int range = 16;         // the host's sample range: 16 or 32
  std::string statePath;  // empty: none
  std::string jsonPath;   // "-": standard output
  std::string csvPath;
  std::string plotPath;
  MeterOverrides meter;
  std::vector<std::string> files;
};

}  // namespace analyzer
