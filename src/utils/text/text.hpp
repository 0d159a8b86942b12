#pragma once
// Small text helpers for UTF-8 strings: white space, case, line splitting.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Removes leading and trailing Unicode white space (U+3000 included).
std::string_view trim_unicode(std::string_view text);

// The first run of characters without Unicode white space ("" when there is none).
std::string_view first_word(std::string_view text);

// Full Unicode case mapping (root locale), e.g. "ß" -> "SS".
std::string unicode_upper(std::string_view text);
std::string unicode_lower(std::string_view text);

// Splits at line feeds (a carriage return before one is dropped); a last line
// without a line feed counts, a final line feed does not open another line.
std::vector<std::string_view> split_lines(std::string_view text);

// Skips the first n lines as they are, then hands out the rest trimmed, leaving
// out those that are empty after trimming.
std::vector<std::string> split_nth(std::string_view text, std::size_t n);

}  // namespace pelmora
