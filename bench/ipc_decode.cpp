// Argument decoding of a typical call: a few texts, integers, an optional and a
// list of records, read key by key as a handler does.
#include <benchmark/benchmark.h>

#include "ipc/args.hpp"

namespace pelmora {

struct BenchTask {
  std::string id;
  std::string url;
  std::string output_path;
  std::optional<std::string> filename;
};

template <>
struct RecordCodec<BenchTask> {
  static constexpr std::string_view name = "DownloadTask";
  static constexpr std::size_t members = 4;
  static Result<BenchTask> decode(RecordFields& f) {
    PELMORA_TRY(auto id, f.get<std::string>("id"));
    PELMORA_TRY(auto url, f.get<std::string>("url"));
    PELMORA_TRY(auto output_path, f.get<std::string>("output_path"));
    PELMORA_TRY(auto filename, f.get<std::optional<std::string>>("filename"));
    return BenchTask{id, url, output_path, filename};
  }
};

}  // namespace pelmora

namespace pelmora::ipc {
namespace {

constexpr const char* kArgs = R"({
  "keyword": "露营装备推荐", "count": 20, "scrollTimes": 3, "zqMcpUrl": null,
  "tasks": [
    {"id": "a1", "url": "https://v.zaliqo.com/abc/", "output_path": "/home/u/Videos", "filename": "a.mp4"},
    {"id": "a2", "url": "https://v.zaliqo.com/def/", "output_path": "/home/u/Videos", "filename": null}
  ]})";

Result<std::size_t> decode(const ArgReader& a) {
  PELMORA_TRY(auto keyword, a.text("keyword"));
  PELMORA_TRY(auto count, a.u32("count"));
  PELMORA_TRY(auto scroll, a.u32("scrollTimes"));
  PELMORA_TRY(auto url, a.optional_text("zqMcpUrl"));
  PELMORA_TRY(auto tasks, a.required<std::vector<BenchTask>>("tasks"));
  return keyword.size() + count + scroll + (url ? 1 : 0) + tasks.size();
}

void DecodeArguments(benchmark::State& state) {
  const calls::CommandCall call{.command = "search_and_download", .args = Json::parse(kArgs)};
  for (auto _ : state) {
    ArgReader reader(call);
    benchmark::DoNotOptimize(decode(reader));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DecodeArguments);

// The same with the JSON text parsed first, as the bridge from the page does.
void ParseAndDecodeArguments(benchmark::State& state) {
  for (auto _ : state) {
    const calls::CommandCall call{.command = "search_and_download", .args = Json::parse(kArgs)};
    ArgReader reader(call);
    benchmark::DoNotOptimize(decode(reader));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ParseAndDecodeArguments);

}  // namespace
}  // namespace pelmora::ipc

BENCHMARK_MAIN();
