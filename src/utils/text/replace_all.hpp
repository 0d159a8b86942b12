#pragma once
// Replaces every occurrence of a text, left to right; what was put in is never
// searched again. Header-only: the build's embed step uses it without the library.
#include <string>
#include <string_view>

namespace pelmora {

inline std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace pelmora
