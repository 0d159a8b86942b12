// `get_logs` with limit 10 on a day of 240 MB against a day of 1 MB: reading from
// the file's end, the newest entries cost the same however long the day was.
// Also prints the process's peak resident memory after both.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "commands/register_all.hpp"
#include "process_memory.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"
#include "utils/files/paths.hpp"
#include "utils/log/log_line.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelmora;

// Today's file in the benchmark's own logs folder, `megabytes` of ordinary lines.
void write_day(std::size_t megabytes) {
  const fs::path file = logs_dir() / log::daily_log_file_name(std::chrono::system_clock::now());
  fs::create_directories(file.parent_path());
  std::string block;
  for (int i = 0; block.size() < (1u << 20); ++i)
    block += "2026-12-15T08:00:00.000000Z  INFO 第 " + std::to_string(i) + " 行: a day's ordinary chatter, one line\n";
  block.resize(1u << 20);
  block.back() = '\n';
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < megabytes; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  ::sync();  // the day's writing must not still be under way while it is read
}

void get_logs(benchmark::State& state) {
  write_day(static_cast<std::size_t>(state.range(0)));
  const ipc::CommandCall call{.command = "get_logs", .args = Json{{"limit", 10}}};
  for (auto _ : state) {
    auto answer = commands::command_table().call(call, nullptr);
    if (!answer || answer->size() != 10) state.SkipWithError("get_logs did not answer 10 entries");
  }
}
BENCHMARK(get_logs)->Arg(1)->Arg(240)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("XDG_DATA_HOME", (pelmora::bench::scratch_dir() / "data").c_str(), 1);
  pelmora::bench::RunRecorder recorder;
  recorder.run(argc, argv);
  const auto* small = recorder.find("get_logs/1");
  const auto* large = recorder.find("get_logs/240");
  if (small && large)
    std::printf("get_logs limit 10: 240 MB day %.2f ms, 1 MB day %.2f ms, ratio %.2f (goal <= 2)\n",
                large->GetAdjustedRealTime(), small->GetAdjustedRealTime(),
                large->GetAdjustedRealTime() / small->GetAdjustedRealTime());
  std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(pelmora::bench::status_kib("VmHWM")) / 1024.0);
  std::error_code ec;
  fs::remove_all(pelmora::bench::scratch_dir(), ec);
  return 0;
}
