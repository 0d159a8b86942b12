#pragma once
// Code points of UTF-8 text, and the character classes both embedders share.
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmora::ai {

// Hands each code point of UTF-8 text to `take`, in order, until `take` returns
// false; an ill-formed sequence reads as U+FFFD.
template <class Take>
void for_each_code_point(std::string_view text, Take take) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (!take(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c))) return;
  }
}

std::string encode_utf8(std::u32string_view code_points);

// ASCII 33-47, 58-64, 91-96 and 123-126: every printable ASCII character that
// is neither a letter, a digit nor the space.
constexpr bool is_ascii_punctuation(char32_t c) {
  return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
}

}  // namespace pelmora::ai
