// The log writer against spdlog's asynchronous logger in the same run: lines per
// second from reporting to the file, then a reporter's cost while the disk stalls.
// Prints the throughput ratio at the end.
#include "utils/log/log_writer.hpp"

#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "scratch_dir.hpp"
#include "support/ratio_reporter.hpp"
#include "utils/log/log_line.hpp"
#include "utils/log/logger.hpp"
#include "utils/system/clock.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelmora;
using pelmora::bench::scratch_dir;

constexpr int kLinesPerRound = 100000;  // below the queue's capacity: nothing is dropped

void PelmoraWriter(benchmark::State& state) {
  fs::path folder = scratch_dir() / "pelmora";
  for (auto _ : state) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    log::LogWriter writer(folder, std::chrono::system_clock::now());
    for (int i = 0; i < kLinesPerRound; ++i) {
      SystemTime now = pelmora::now();
      writer.submit(log::LogRecord{now, log::format_log_line(log::Level::Info, now, "下载完成: clip.mp4 (42 MB)")});
    }
    if (!writer.wait_until_written(std::chrono::minutes(1))) state.SkipWithError("writer did not finish");
  }
  state.SetItemsProcessed(state.iterations() * kLinesPerRound);
}
BENCHMARK(PelmoraWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void SpdlogAsync(benchmark::State& state) {
  fs::path file = scratch_dir() / "spdlog" / "app.log";
  for (auto _ : state) {
    fs::remove_all(file.parent_path());
    auto pool = std::make_shared<spdlog::details::thread_pool>(log::kLogQueueCapacity, 1);
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string());
    auto logger = std::make_shared<spdlog::async_logger>("bench", sink, pool, spdlog::async_overflow_policy::block);
    logger->set_formatter(
        std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %5!l %v", spdlog::pattern_time_type::utc));
    for (int i = 0; i < kLinesPerRound; ++i) logger->info("下载完成: clip.mp4 (42 MB)");
    logger.reset();
    sink.reset();
    pool.reset();  // joins after the queue is empty
  }
  state.SetItemsProcessed(state.iterations() * kLinesPerRound);
}
BENCHMARK(SpdlogAsync)->Unit(benchmark::kMillisecond)->UseRealTime();

// The process-wide log, set up once in a scratch data home.
log::LogWriter& process_writer() {
  static log::LogWriter* writer = [] {
    ::setenv("XDG_DATA_HOME", (scratch_dir() / "data").c_str(), 1);
    log::init_logger();
    return log::active_writer();
  }();
  return *writer;
}

// A reporter while the writer is stalled and the queue still takes lines.
void ReportWhileStalledAccepting(benchmark::State& state) {
  log::LogWriter& writer = process_writer();
  writer.hold();
  for (auto _ : state) {
    log::info("任务进度: {} / {}", 1, 2);
    if (writer.held() + 1 >= writer.capacity()) {
      state.PauseTiming();
      writer.release();
      writer.wait_until_written(std::chrono::minutes(1));
      writer.hold();
      state.ResumeTiming();
    }
  }
  writer.release();
  writer.wait_until_written(std::chrono::minutes(1));
}
BENCHMARK(ReportWhileStalledAccepting);

// A reporter while the writer is stalled and the queue is full: the line is dropped.
void ReportWhileStalledFull(benchmark::State& state) {
  log::LogWriter& writer = process_writer();
  writer.hold();
  while (writer.held() < writer.capacity()) log::info("filler");
  for (auto _ : state) log::info("任务进度: {} / {}", 1, 2);
  writer.release();
  writer.wait_until_written(std::chrono::minutes(1));
}
BENCHMARK(ReportWhileStalledFull);

}  // namespace

int main(int argc, char** argv) {
  pelmora::bench::run_and_print_ratio(&argc, argv, pelmora::bench::Figure::Rate, "PelmoraWriter", "SpdlogAsync",
                                      "log writer / spdlog async throughput ratio");
  std::error_code ec;
  fs::remove_all(scratch_dir(), ec);
  return 0;
}
