// The embedded front end: stored and decoded size and decode time of each file,
// the start path (the entry page and what it loads at once) decoded against a
// plain copy of the same bytes, and the whole table (goal: under 10 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "manifest/embedded_assets.hpp"
#include "platform/asset_server.hpp"

namespace {

using pelmora::platform::AssetEntry;
using pelmora::platform::AssetTable;

const AssetTable& table() { return pelmora::manifest::embedded_asset_table(); }

// The entry page and every file it names (main module, preloads, stylesheet, icon).
std::vector<std::string> start_path() {
  std::vector<std::string> keys{"/index.html"};
  const auto page = table().get("/index.html");
  if (!page) return keys;
  const std::string html(page->begin(), page->end());
  const std::regex reference(R"re((?:src|href)="(/[^"]+)")re");
  for (std::sregex_iterator it(html.begin(), html.end(), reference), end; it != end; ++it)
    if (table().find((*it)[1].str())) keys.push_back((*it)[1].str());
  return keys;
}

void BM_DecodeFile(benchmark::State& state) {
  const AssetEntry& entry = table().entries[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(entry.key));
  for (auto _ : state) benchmark::DoNotOptimize(table().get(entry.key));
  state.counters["stored_B"] = entry.stored_size;
  state.counters["decoded_B"] = entry.decoded_size;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * entry.decoded_size);
}

void BM_StartPathDecoded(benchmark::State& state) {
  const auto keys = start_path();
  for (auto _ : state)
    for (const auto& key : keys) benchmark::DoNotOptimize(pelmora::platform::serve_asset(table(), key));
  state.counters["files"] = static_cast<double>(keys.size());
}

void BM_StartPathCopied(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> plain;
  for (const auto& key : start_path()) plain.push_back(*table().get(key));
  for (auto _ : state)
    for (const auto& bytes : plain) {
      std::vector<std::uint8_t> copy(bytes);
      benchmark::DoNotOptimize(copy.data());
    }
}

void BM_WholeTable(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& entry : table().entries) benchmark::DoNotOptimize(table().get(entry.key));
}

void register_files() {
  for (std::size_t i = 0; i < table().entries.size(); ++i)
    benchmark::RegisterBenchmark("BM_DecodeFile", BM_DecodeFile)->Arg(static_cast<std::int64_t>(i));
}

BENCHMARK(BM_StartPathDecoded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StartPathCopied)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeTable)->Unit(benchmark::kMillisecond);

double milliseconds_for_whole_table() {
  constexpr int kRounds = 20;
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& entry : table().entries) benchmark::DoNotOptimize(table().get(entry.key));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  register_files();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::size_t stored = 0, decoded = 0;
  for (const auto& entry : table().entries) {
    stored += entry.stored_size;
    decoded += entry.decoded_size;
  }
  std::printf("table: %zu files, %zu bytes stored for %zu decoded\n", table().entries.size(), stored, decoded);
  std::printf("whole table decoded (median of 20): %.2f ms (goal under 10 ms)\n", milliseconds_for_whole_table());
  return 0;
}
