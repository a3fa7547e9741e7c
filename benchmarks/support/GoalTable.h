#pragma once
// The audio path's goals, each a ratio of two figures from the same run of a benchmark,
// printed as a Markdown table beside the goal and whether it is met. Both the native
// benchmark and the DLL's record their calls here under the same names, so that the two
// tables mean the same:
//
//   process/<format>/<block>/<signal>   one Process call over both channels
//   fastcopy/<format>/<block>           FastCopy of both channels' bytes
//
// A figure whose calls the run left out (a filter) reads "not run".
#include <cstdio>
#include <map>
#include <string>

namespace quelmar_bench {

class GoalTable {
 public:
  // The time of one call, in nanoseconds; a name recorded twice keeps the faster.
  void Record(const std::string& name, double nsPerCall);

  // The table, with a line before it on what the fast copy used.
  void Print(std::FILE* to) const;

 private:
  bool Has(const std::string& name) const;
  double At(const std::string& name) const;

  std::map<std::string, double> ns_;
};

}  // namespace quelmar_bench
