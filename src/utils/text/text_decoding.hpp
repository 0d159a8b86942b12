#pragma once
// Reply bodies as UTF-8 text: decoded by the charset the reply names, with
// every malformed sequence replaced by U+FFFD.
#include <string>
#include <string_view>

namespace pelmora::text {

// The charset parameter of a Content-Type value ("" when it names none).
std::string charset_of(std::string_view content_type);

// Decodes `bytes` from `charset`; an empty or unknown charset means UTF-8.
std::string decode_to_utf8(std::string_view bytes, std::string_view charset);

// A body as text, by the charset of its Content-Type header.
inline std::string body_text(std::string_view body, std::string_view content_type) {
  return decode_to_utf8(body, charset_of(content_type));
}

// The longest prefix of valid UTF-8 `text` that has at most `max_bytes` bytes
// and ends on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// At most about `max_bytes` of outside text for an error message: decoded
// lossily, cut on a character boundary, and marked with its full length when cut.
// `total_bytes`: the length of the whole text when only its start is at hand.
inline constexpr std::size_t kErrorPreviewBytes = 512;
std::string preview(std::string_view text, std::size_t max_bytes = kErrorPreviewBytes, std::size_t total_bytes = 0);

}  // namespace pelmora::text
