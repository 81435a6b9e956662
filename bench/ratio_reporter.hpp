#pragma once
// Keeps each run's wall time so a benchmark can print ratios after the table.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace quorvantel::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The first run whose name starts with `prefix`; 0 when none ran.
  double find(const std::string& prefix) const {
    for (const auto& [name, t] : ms) {
      if (name.starts_with(prefix)) return t;
    }
    return 0.0;
  }
};

}  // namespace quorvantel::bench
