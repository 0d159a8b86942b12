// Share-link validation and the video id read from where a link's redirects end.
#include "core/links/zaliqo_link.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora::core::links;
  const std::string_view text = pelmora::fuzz::as_text(data, size);
  (void)is_valid_zaliqo_link(text);
  auto id = extract_video_id(text);
  if (id && id->empty()) std::abort();
  return 0;
}
