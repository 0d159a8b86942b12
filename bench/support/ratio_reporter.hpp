#pragma once
// The console table, keeping each run's figures so that a program can print the
// ratio of two benchmarks of the same run after it.
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace pelmora::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
      real_times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Items per second of the first run whose name starts with `prefix`; 0 when none.
  double rate(const std::string& prefix) const { return first(rates_, prefix); }
  // Real time per iteration, in the benchmark's unit; 0 when none.
  double real_time(const std::string& prefix) const { return first(real_times_, prefix); }

 private:
  static double first(const std::map<std::string, double>& figures, const std::string& prefix) {
    for (const auto& [name, value] : figures)
      if (name.rfind(prefix, 0) == 0) return value;
    return 0;
  }
  std::map<std::string, double> rates_;
  std::map<std::string, double> real_times_;
};

enum class Figure { RealTime, Rate };

// A benchmark program's main: runs the benchmarks, then prints
// "<label>: <ratio>" of the two benchmarks' figures when both ran.
inline void run_and_print_ratio(int* argc, char** argv, Figure figure, const std::string& first,
                                const std::string& second, const std::string& label) {
  benchmark::Initialize(argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto value = [&](const std::string& name) {
    return figure == Figure::Rate ? reporter.rate(name) : reporter.real_time(name);
  };
  double a = value(first), b = value(second);
  if (a > 0 && b > 0) std::cout << label << ": " << a / b << "\n";
}

}  // namespace pelmora::bench
