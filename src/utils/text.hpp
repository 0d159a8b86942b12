#pragma once
// Small text helpers for UTF-8 strings: white space, validity, case, line splitting.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora {

// Removes leading and trailing Unicode white space (U+3000 included).
std::string_view trim_unicode(std::string_view text);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);
// Invalid sequences replaced by U+FFFD; valid text comes back unchanged.
std::string to_valid_utf8(std::string_view text);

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
