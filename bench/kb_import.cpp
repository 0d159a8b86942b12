// `import_knowledge_base` of an exchange file of 100,000 documents through the
// command table, with the simple embedder (no model installed): one transaction
// for the whole file. Prints the time (goal: under 60 s) and how far the process's
// peak resident memory rose during the import, against the file's size (memory
// grows with the file, not with one journal or vector per document).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "commands/register_all.hpp"
#include "process_memory.hpp"
#include "run_recorder.hpp"
#include "scratch_dir.hpp"
#include "utils/json/json.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pelmora;

constexpr std::size_t kDocuments = 100'000;

// The exchange file, one document at a time, so that making it leaves no peak of its own.
fs::path exchange_file() {
  const fs::path file = bench::scratch_dir() / "exchange.json";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "[";
  for (std::size_t i = 0; i < kDocuments; ++i) {
    Json document = Json::object();
    document["id"] = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    document["name"] = "文档" + std::to_string(i) + ".txt";
    document["category"] = i % 2 ? "笔记" : "报告";
    document["content"] = "第 " + std::to_string(i) + " 篇文档：开头三秒决定观众是否留下，好的钩子要制造悬念。" +
                          std::string(200, 'x');
    document["created_at"] = "2025-03-01T08:15:30.123456700+00:00";
    out << (i ? ",\n  " : "\n  ") << document.dump();
  }
  out << "\n]";
  return file;
}

// Resident memory before the import, and the file's size, for the summary.
long g_rss_before_kib = 0;
std::uintmax_t g_file_bytes = 0;

void call(const std::string& command, Json args) {
  auto answer = commands::command_table().call({.command = command, .args = std::move(args)}, nullptr);
  if (!answer) {
    std::fprintf(stderr, "%s: %s\n", command.c_str(), answer.error().c_str());
    std::exit(1);
  }
}

void ImportOneHundredThousand(benchmark::State& state) {
  const fs::path file = exchange_file();
  g_file_bytes = fs::file_size(file);
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    call("init_knowledge_base", Json{{"dbPath", (bench::scratch_dir() / ("kb-" + std::to_string(round++) + ".db")).string()}});
    g_rss_before_kib = bench::status_kib("VmRSS");
    bench::reset_peak();
    state.ResumeTiming();
    call("import_knowledge_base", Json{{"importPath", file.string()}});
  }
}
BENCHMARK(ImportOneHundredThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("XDG_DATA_HOME", (bench::scratch_dir() / "data").c_str(), 1);
  bench::RunRecorder recorder;
  recorder.run(argc, argv);
  if (const auto* run = recorder.find("ImportOneHundredThousand")) {
    const double seconds = run->GetAdjustedRealTime() / 1000.0;
    std::printf("import of %zu documents: %.1f s (goal < 60 s), %.0f documents per second\n", kDocuments, seconds,
                static_cast<double>(kDocuments) / seconds);
    const double rise_mib = static_cast<double>(bench::status_kib("VmHWM") - g_rss_before_kib) / 1024.0;
    const double file_mib = static_cast<double>(g_file_bytes) / (1024.0 * 1024.0);
    std::printf("peak resident memory rose by %.1f MiB for a %.1f MiB file (%.1fx the file)\n", rise_mib, file_mib,
                rise_mib / file_mib);
  }
  std::error_code ec;
  fs::remove_all(bench::scratch_dir(), ec);
  return 0;
}
