#pragma once
// A console reporter that also keeps each run, so that a benchmark program can
// print ratios between its runs after the table.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace pelmora::bench {

class RunRecorder : public benchmark::ConsoleReporter {
 public:
  // Runs the benchmarks that the command line selects.
  void run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(this);
    benchmark::Shutdown();
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.aggregate_name.empty()) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      runs_.insert_or_assign(name, run);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // A run by its function name and arguments ("StoreSearch", "EmbedVsBareRun/16");
  // null when it did not run (filtered out, or skipped with an error).
  const Run* find(const std::string& name) const {
    auto found = runs_.find(name);
    return found == runs_.end() || found->second.error_occurred ? nullptr : &found->second;
  }

 private:
  std::map<std::string, Run> runs_;
};

}  // namespace pelmora::bench
