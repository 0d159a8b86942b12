// FFprobe's JSON answer, parsed within the shared limits and read into probes.
#include "core/media/probes.hpp"
#include "fuzz_input.hpp"
#include "utils/json/json_parse.hpp"
#include "utils/text/decimal_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  const std::string_view text = fuzz::as_text(data, size);
  auto parsed = parse_sorted_json(text);
  // The probe readers need a parsed value; the text readers after them take the raw input even
  // when it is not JSON.
  if (parsed) {
    (void)core::media::audio_probe_from_json(*parsed);
    (void)core::media::video_probe_from_json(*parsed);
  }
  (void)core::media::duration_ms_from_text(text);
  (void)core::media::frame_rate_from_text(text);
  (void)unsigned_from_text(text, 4294967295u);
  auto ordered = parse_json(text);
  // Both parsers must accept or reject the same text; their values are not compared.
  if (ordered.ok() != parsed.ok()) std::abort();
  return 0;
}
