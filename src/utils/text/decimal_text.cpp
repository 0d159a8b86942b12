/*
 * Builds the number digit by digit and gives up at the first character that is not a digit.
 */
#include "utils/text/decimal_text.hpp"

namespace pelmora {

std::optional<std::uint64_t> unsigned_from_text(std::string_view text, std::uint64_t max) {
  // Only one sign is taken off: "+" alone becomes empty and "++5" fails in the loop.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace pelmora
