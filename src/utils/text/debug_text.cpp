/*
 * Walks the text byte by byte: the two-byte control characters are caught first, then the switch
 * escapes single bytes, and the bytes of other multi-byte characters are copied as they are.
 */
#include "utils/text/debug_text.hpp"

#include <fmt/format.h>

namespace pelmora {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080..U+009F (C2 80..C2 9F) are control characters too.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        out += fmt::format("\\u{{{:x}}}", next);
        ++i;
        continue;
      }
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

std::string debug_option(const std::optional<std::string>& value_text) {
  return value_text ? "Some(" + *value_text + ")" : "None";
}

}  // namespace pelmora
