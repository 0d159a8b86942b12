// Reply bodies as text: the first line is a Content-Type value, the rest the body.
// Whatever the charset and bytes, the outcome is valid UTF-8, and so are previews.
#include "fuzz_input.hpp"
#include "utils/text/text_decoding.hpp"
#include "utils/text/utf8.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelmora;
  auto [content_type, body] = fuzz::first_line_and_rest(fuzz::as_text(data, size));
  std::string decoded = text::body_text(body, content_type);
  if (!is_valid_utf8(decoded)) std::abort();
  std::string shown = text::preview(body, 40);
  if (!is_valid_utf8(shown) || shown.size() > 40 + 64) std::abort();
  if (text::utf8_prefix(decoded, body.size() % 97).size() > body.size() % 97) std::abort();
  return 0;
}
