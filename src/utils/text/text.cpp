/*
 * Works on views of UTF-8 text, decoding one code point at a time to find white space, and leaves
 * case mapping to ICU. Trimming reads code points from both ends, and the word and line helpers
 * build on it or on plain byte searches. The functions that return views point into the caller's
 * text, which must outlive them. Malformed bytes count as ordinary, non-blank content when
 * trimming or looking for a word.
 */
#include "utils/text/text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <optional>

namespace pelmora {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the valid UTF-8 sequence at the start of `s`, or nullopt when it is not one.
std::optional<std::size_t> sequence_length(std::string_view s, char32_t* out = nullptr) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Reads the first byte without a size check, so callers must not pass an empty view.
  unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    if (out) *out = b0;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() < len) return std::nullopt;
  for (std::size_t i = 1; i < len; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  // min is the smallest value that needs this length, so overlong forms fail: C0 AF decodes to
  // 0x2F, which is below 0x80. Surrogates and values above U+10FFFF are refused too.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  if (out) *out = cp;
  return len;
}

// The code point that ends at `end` (exclusive), for trimming from the back.
std::optional<std::pair<char32_t, std::size_t>> last_code_point(std::string_view s) {
  for (std::size_t back = 1; back <= 4 && back <= s.size(); ++back) {
    std::string_view tail = s.substr(s.size() - back);
    char32_t cp = 0;
    // The sequence must fill the whole tail. For a text ending in E3 80 80, tails of one and two
    // bytes fail and three give U+3000. For a space followed by a stray 80, the length 1 does not
    // match the tail of 2, so the space is not taken for the last character.
    if (auto len = sequence_length(tail, &cp); len && *len == back) return std::make_pair(cp, back);
  }
  return std::nullopt;
}

std::string case_mapped(std::string_view text, bool upper) {
  // ICU maps case on UTF-16, hence the way there and back. The root locale keeps the result
  // independent of the user's language.
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (upper)
    u.toUpper(icu::Locale::getRoot());
  else
    u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
  while (!text.empty()) {
    char32_t cp = 0;
    auto len = sequence_length(text, &cp);
    if (!len || !is_white_space(cp)) break;
    text.remove_prefix(*len);
  }
  while (!text.empty()) {
    auto last = last_code_point(text);
    if (!last || !is_white_space(last->first)) break;
    text.remove_suffix(last->second);
  }
  return text;
}

std::string_view first_word(std::string_view text) {
  text = trim_unicode(text);
  std::size_t end = 0;
  while (end < text.size()) {
    char32_t cp = 0;
    auto len = sequence_length(text.substr(end), &cp);
    if (len && is_white_space(cp)) break;
    // A malformed byte belongs to the word and moves the scan on by one, so the loop cannot stall.
    end += len.value_or(1);
  }
  return text.substr(0, end);
}

std::string unicode_upper(std::string_view text) { return case_mapped(text, true); }
std::string unicode_lower(std::string_view text) { return case_mapped(text, false); }

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // A last line without a line feed keeps its carriage return.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::vector<std::string> split_nth(std::string_view text, std::size_t n) {
  std::vector<std::string> out;
  auto lines = split_lines(text);
  // n counts raw lines, blank ones included: "a\n\nb" with n = 1 gives only "b". An n past the end
  // gives an empty list.
  for (std::size_t i = n; i < lines.size(); ++i) {
    std::string_view trimmed = trim_unicode(lines[i]);
    if (!trimmed.empty()) out.emplace_back(trimmed);
  }
  return out;
}

}  // namespace pelmora
