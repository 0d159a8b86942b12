// detect_gpu_info with canned adapter tools first on the search path (an Intel
// and an NVIDIA adapter: one listing, two nvidia-smi queries), next to the same
// three scripts spawned bare: what detection adds on top of the programs.
#include <benchmark/benchmark.h>

#include <iostream>

#include "commands/register_all.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"
#include "support/call_command.hpp"
#include "support/scripts.hpp"
#include "utils/system/process.hpp"

namespace pelmora {
namespace {

// Lives until the process exits, so the scripts serve both benchmarks.
testing::CannedTools& tools() {
  static testing::CannedTools canned(bench::scratch_dir() / "tools");
  return canned;
}

// The static's initialiser runs once, however often the library calls the benchmark functions, so
// no script is added twice.
void set_up_tools() {
  static bool done = [] {
    // The columns stand as Node, AdapterRAM, Name although the query asks for Name first, and
    // lines end in a doubled carriage return, so a reader must cope with both. The leading "path"
    // is the first argument of the wmic run in SameScriptsBare.
    tools().add("wmic", {{"path",
                          "\r\r\nNode,AdapterRAM,Name\r\r\nPC,134217728,Intel(R) UHD Graphics 630\r\r\n"
                          "PC,4293918720,NVIDIA GeForce RTX 3060\r\r\n",
                          0}});
    tools().add("nvidia-smi",
                {{"--query-gpu=driver_version", "551.23\n", 0}, {"--query-gpu=cuda_version", "12.4\n", 0}});
    return true;
  }();
  (void)done;
}

void DetectGpuInfo(benchmark::State& state) {
  set_up_tools();
  for (auto _ : state) {
    auto answer = testing::call_command(commands::command_table(), "detect_gpu_info", Json::object());
    // Counting from 0, the NVIDIA adapter is number 1 in the canned listing and the Intel one is
    // 0.
    if (!answer || (*answer)["recommended_device"] != 1) state.SkipWithError("detection did not find the adapters");
  }
}
BENCHMARK(DetectGpuInfo)->Unit(benchmark::kMillisecond)->UseRealTime();

void SameScriptsBare(benchmark::State& state) {
  set_up_tools();
  // Run one after the other. These must stay the same commands that detection starts, or the ratio
  // stops showing detection's own cost.
  const ProcessSpec runs[] = {
      {"wmic", {"path", "win32_VideoController", "get", "Name,AdapterRAM", "/format:csv"}, std::nullopt, {}},
      {"nvidia-smi", {"--query-gpu=driver_version", "--format=csv,noheader,nounits"}, std::nullopt, {}},
      {"nvidia-smi", {"--query-gpu=cuda_version", "--format=csv,noheader,nounits"}, std::nullopt, {}},
  };
  for (auto _ : state) {
    for (const auto& spec : runs) {
      auto run = run_process(spec);
      if (!run || !run->success()) state.SkipWithError("a script failed");
      benchmark::DoNotOptimize(run);
    }
  }
}
// The work happens in child processes, which this thread's processor time leaves out, so wall time
// is used.
BENCHMARK(SameScriptsBare)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pelmora

int main(int argc, char** argv) {
  pelmora::bench::RunRecorder runs;
  runs.run(argc, argv);
  const auto* detect = runs.find("DetectGpuInfo");
  const auto* bare = runs.find("SameScriptsBare");
  if (detect && bare)
    std::cout << "detect_gpu_info / bare scripts: " << detect->GetAdjustedRealTime() / bare->GetAdjustedRealTime()
              << " (goal <= 1.1)\n";
  std::error_code ec;
  // With the error code passed in, a failed removal does not throw and the exit status stays 0.
  std::filesystem::remove_all(pelmora::bench::scratch_dir(), ec);
  return 0;
}
