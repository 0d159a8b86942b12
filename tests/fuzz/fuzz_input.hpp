#pragma once
// Splits one fuzz input into a few parts at the first line feeds, so that a target
// can take a small selector (a name, a charset) and a body from the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace pelmora::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

// The text before the first line feed (empty when there is none) and the rest.
inline std::pair<std::string_view, std::string_view> first_line_and_rest(std::string_view text) {
  auto feed = text.find('\n');
  if (feed == std::string_view::npos) return {std::string_view(), text};
  return {text.substr(0, feed), text.substr(feed + 1)};
}

}  // namespace pelmora::fuzz
