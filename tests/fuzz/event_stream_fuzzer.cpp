// The speech service's reply: event lines, split from arbitrary chunks with the
// client's line bound, read into progress calls and one outcome.
#include <cmath>

#include "core/speech/asr_client.hpp"
#include "fuzz_input.hpp"
#include "utils/text/line_splitter.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  std::string_view text = fuzz::as_text(data, size);
  core::speech::EventStreamReader reader([](float) {});
  LineSplitter splitter(4096);
  auto on_line = [&](std::string_view line) {
    if (splitter.cut_lines() == 0) return reader.on_line(line);
    reader.on_overlong_line();
    return false;
  };
  // Chunks of varying sizes, as a network would hand them over.
  std::size_t step = 1;
  while (!text.empty() && !reader.stopped()) {
    std::size_t take = std::min(text.size(), step);
    if (!splitter.feed(text.substr(0, take), on_line)) break;
    text.remove_prefix(take);
    step = step * 3 % 1021 + 1;
  }
  if (!reader.stopped()) splitter.finish(on_line);
  (void)reader.outcome("auto");
  return 0;
}
