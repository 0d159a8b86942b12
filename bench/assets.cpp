// The embedded front end: stored and decoded size and decode time of each file,
// the start path (the entry page and what it loads at once) decoded against a
// plain copy of the same bytes and its total stored size (goal: under 110 KB),
// and the whole table (goal: under 10 ms).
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

// The entry page and what it loads at once: its module script, the modules it
// preloads and its stylesheet. Its icon is not among them: the web view keeps no
// icon database, so nothing asks for it.
std::vector<std::string> start_path() {
  std::vector<std::string> keys{"/index.html"};
  const auto page = table().get("/index.html");
  if (!page) return keys;
  const std::string html(page->begin(), page->end());
  const std::regex tag(R"re(<(script|link)\b[^>]*>)re");
  const std::regex module_script(R"re(\btype="module"[^>]*\bsrc="(/[^"]+)")re");
  const std::regex loaded_link(R"re(\brel="(?:modulepreload|stylesheet)"[^>]*\bhref="(/[^"]+)")re");
  for (std::sregex_iterator it(html.begin(), html.end(), tag), end; it != end; ++it) {
    const std::string element = (*it)[0].str();
    std::smatch named;
    const bool loaded = (*it)[1] == "script" ? std::regex_search(element, named, module_script)
                                             : std::regex_search(element, named, loaded_link);
    if (loaded && table().find(named[1].str())) keys.push_back(named[1].str());
  }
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

  // What the window has to read before the shell can show, as the executable stores it.
  constexpr double kStartPathGoalKb = 110;
  std::size_t start_stored = 0, start_decoded = 0;
  const auto keys = start_path();
  for (const auto& key : keys) {
    const AssetEntry* entry = table().find(key);
    start_stored += entry->stored_size;
    start_decoded += entry->decoded_size;
    std::printf("  start path %-40s %8u bytes stored\n", key.c_str(), entry->stored_size);
  }
  const double start_kb = static_cast<double>(start_stored) / 1000.0;
  std::printf("start path: %zu files, %zu bytes stored (%.1f KB; goal under %.0f KB: %s) for %zu decoded\n",
              keys.size(), start_stored, start_kb, kStartPathGoalKb, start_kb < kStartPathGoalKb ? "met" : "missed",
              start_decoded);
  std::printf("whole table decoded (median of 20): %.2f ms (goal under 10 ms)\n", milliseconds_for_whole_table());
  return 0;
}
