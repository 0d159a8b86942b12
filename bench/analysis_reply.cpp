// Reading a 64 KiB analysis reply (the object cut out of the surrounding text,
// then read into sections) against a plain JSON parse of the same object.
// Prints the ratio of their times (goal: at most 1.3).
#include "ai/analysis_reply.hpp"

#include <benchmark/benchmark.h>

#include "support/ratio_reporter.hpp"
#include "utils/json/json.hpp"

namespace {

using namespace pelmora;

// Built on the first call and kept, so both benchmarks read the same bytes and later calls only
// return a reference.
const std::string& analysis_object() {
  static const std::string text = [] {
    SortedJson reply = {
        {"hook", {{"text", "你知道吗？"}, {"technique", "悬念"}, {"effectiveness", "强"}}},
        {"climax", {{"text", "原来如此"}, {"technique", "反转"}}},
        {"ending", {{"text", "关注我"}, {"call_to_action", "关注、点赞"}}},
        {"buildup", SortedJson::array()},
    };
    // The whole object is dumped again before each push, so the loop stops at the first indented
    // text of at least 65536 bytes. The size is in bytes, not characters: a Chinese character
    // takes three in UTF-8.
    for (int i = 0; reply.dump(2).size() < 64 * 1024; ++i)
      reply["buildup"].push_back(
          {{"text", "第" + std::to_string(i) + "段铺垫：先讲痛点，再给出解决办法。"}, {"purpose", "建立期待"}});
    return reply.dump(2);
  }();
  return text;
}

const std::string& reply_text() {
  // Prose and a code fence stand on both sides, so the reply parser has to find the object first,
  // while the plain parse gets it bare.
  static const std::string text = "好的，以下是分析结果：\n```json\n" + analysis_object() + "\n```\n希望对你有帮助。";
  return text;
}

void ParseAnalysisResponse(benchmark::State& state) {
  for (auto _ : state) {
    auto result = ai::parse_analysis_response(reply_text());
    if (!result) state.SkipWithError("reply not read");
    benchmark::DoNotOptimize(result);
  }
  // Counts the surrounding prose too, so this byte rate has a slightly larger base than
  // PlainJsonParse's.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reply_text().size()));
}
BENCHMARK(ParseAnalysisResponse)->Unit(benchmark::kMicrosecond);

void PlainJsonParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SortedJson::parse(analysis_object()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(analysis_object().size()));
}
BENCHMARK(PlainJsonParse)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Both names must stay equal to the functions registered with BENCHMARK above.
  pelmora::bench::run_and_print_ratio(&argc, argv, pelmora::bench::Figure::RealTime, "ParseAnalysisResponse",
                                      "PlainJsonParse",
                                      "analysis reply / plain JSON parse time ratio (goal: at most 1.3)");
  return 0;
}
