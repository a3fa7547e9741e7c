#include "benchmarks/support/GoalTable.h"

#include <algorithm>
#include <vector>

#include "benchmarks/support/FastCopy.h"

namespace quelmar_bench {

void GoalTable::Record(const std::string& name, double nsPerCall) {
  const auto [at, added] = ns_.emplace(name, nsPerCall);
  if (!added) at->second = std::min(at->second, nsPerCall);
}

bool GoalTable::Has(const std::string& name) const { return ns_.count(name) != 0; }

double GoalTable::At(const std::string& name) const { return ns_.at(name); }

void GoalTable::Print(std::FILE* to) const {
  struct Row {
    std::string figure;
    bool known;
    double ratio;
    double goal;
  };
  std::vector<Row> rows;
  // The time of a call against the time of copying the same bytes, at 1024 samples.
  const auto perCopy = [&](const char* format, const char* label, double goal) {
    const std::string call = std::string("process/") + format + "/1024/clean";
    const std::string copy = std::string("fastcopy/") + format + "/1024";
    const bool known = Has(call) && Has(copy);
    rows.push_back({label, known, known ? At(call) / At(copy) : 0.0, goal});
  };
  perCopy("f64", "f64 clean, 1024, x fast copy", 1.5);
  perCopy("f32", "f32 clean, 1024, x fast copy", 2.5);
  perCopy("i32", "i32 clean, 1024, x fast copy", 2.5);
  perCopy("i16", "i16 clean, 1024, x fast copy", 3.5);
  perCopy("u8", "u8 clean, 1024, x fast copy", 5.0);

  const bool clipKnown = Has("process/f64/1024/clipped") && Has("process/f64/1024/clean");
  rows.push_back({"heavily clipped f64 / clean f64, 1024", clipKnown,
                  clipKnown ? At("process/f64/1024/clipped") / At("process/f64/1024/clean") : 0.0,
                  1.25});

  // The fixed cost of a call is what a call costs beyond its samples: the intercept at
  // length 0 of the line through the call times at 16 and 1024 samples (f64, clean).
  // The slope between them is the cost per sample of a long block; what a 16-sample call
  // costs beyond 16 of those is set-up, dispatch, tails and the per-channel work.
  const bool fixedKnown =
      Has("process/f64/16/clean") && Has("process/f64/1024/clean") && Has("fastcopy/f64/1024");
  double fixedNs = 0.0;
  if (fixedKnown) {
    const double t16 = At("process/f64/16/clean");
    const double t1024 = At("process/f64/1024/clean");
    const double perSample = (t1024 - t16) / (1024 - 16);
    fixedNs = t16 - 16 * perSample;
  }
  rows.push_back({"fixed cost of a call / fast copy of a 1024-sample stereo f64 block", fixedKnown,
                  fixedKnown ? fixedNs / At("fastcopy/f64/1024") : 0.0, 0.25});

  std::fprintf(to, "\nGoals, each a ratio from this run (fast copy: %s)\n\n",
               FastCopy::NameOf(FastCopy::width()));
  std::fprintf(to, "| figure | this run | goal | met |\n|---|---:|---:|---|\n");
  for (const Row& r : rows) {
    if (r.known) {
      std::fprintf(to, "| %s | %.2f | <= %.2f | %s |\n", r.figure.c_str(), r.ratio, r.goal,
                   r.ratio <= r.goal ? "yes" : "no");
    } else {
      std::fprintf(to, "| %s | not run | <= %.2f | |\n", r.figure.c_str(), r.goal);
    }
  }
  if (fixedKnown) {
    std::fprintf(to, "\nfixed cost of a call: %.1f ns; fast copy of 1024 stereo f64: %.1f ns\n",
                 fixedNs, At("fastcopy/f64/1024"));
  }
  std::fflush(to);
}

}  // namespace quelmar_bench
