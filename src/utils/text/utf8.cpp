/*
 * Checks and repairs UTF-8 with one shared scanner, valid_sequence, and counts characters without
 * decoding them. The checker stops at the first bad sequence, while the lossy copy writes a
 * replacement and goes on behind it. The counting functions only look for bytes that start a
 * character, so their results hold for valid text alone.
 */
#include "utils/text/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace pelmora {
namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Length of the valid sequence starting at `i`, or 0 with `bad` set to the number of
// bytes that form the maximal invalid prefix (at least 1).
std::size_t valid_sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t b0 = byte(i);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  // These bounds apply to the second byte only. They are narrowed below to keep out overlong forms
  // (after E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4).
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0, C1 and F5 upwards can never start a sequence; bad stays 1.
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return 0;
    std::uint8_t b = byte(i + k);
    std::uint8_t min = k == 1 ? lo : 0x80;
    std::uint8_t max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return 0;
    // Counts the bytes that fitted so far. For E2 82 41 the scan fails at 41 with bad = 2, so
    // utf8_lossy writes one U+FFFD and goes on with the "A".
    bad = k + 1;
  }
  return need + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {  // most text: no call per character
      ++i;
      continue;
    }
    std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0, bad = 0;
  while (i < bytes.size()) {
    std::size_t n = valid_sequence(bytes, i, bad);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += bad;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text)
    if (!is_continuation(byte)) ++count;
  return count;
}

std::string_view code_point_prefix(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(text[i])) continue;
    // Stops where the next character would start: for "aéb" and a count of 2, "b" is at byte 3, so
    // the first three bytes are returned. A count of 0 gives an empty view.
    if (seen == count) return text.substr(0, i);
    ++seen;
  }
  return text;
}

}  // namespace pelmora
