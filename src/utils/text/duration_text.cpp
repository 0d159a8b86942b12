/*
 * Picks the unit by size and splits the count with integer division and remainder, so no
 * floating-point rounding enters the text.
 */
#include "utils/text/duration_text.hpp"

#include <cstdint>

namespace pelmora {
namespace {

// `whole` units plus `fraction` parts of `scale` (a power of ten), trailing zeros dropped.
std::string decimal(std::uint64_t whole, std::uint64_t fraction, std::uint64_t scale, const char* unit) {
  std::string text = std::to_string(whole);
  if (fraction != 0) {
    std::string digits = std::to_string(fraction);
    std::string padded;
    // Puts back the leading zeros that to_string loses: 3'050'000'000 ns has the fraction
    // 50'000'000, which is padded to "050000000" and trimmed to "05", giving "3.05s".
    for (std::uint64_t s = scale / 10; s > 0 && fraction < s; s /= 10) padded += '0';
    padded += digits;
    while (!padded.empty() && padded.back() == '0') padded.pop_back();
    text += "." + padded;
  }
  return text + unit;
}

}  // namespace

std::string duration_text(std::chrono::nanoseconds elapsed) {
  // A negative time counts as zero and reads "0ns".
  std::uint64_t ns = elapsed.count() > 0 ? static_cast<std::uint64_t>(elapsed.count()) : 0;
  if (ns >= 1'000'000'000) return decimal(ns / 1'000'000'000, ns % 1'000'000'000, 1'000'000'000, "s");
  if (ns >= 1'000'000) return decimal(ns / 1'000'000, ns % 1'000'000, 1'000'000, "ms");
  if (ns >= 1'000) return decimal(ns / 1'000, ns % 1'000, 1'000, "µs");
  return std::to_string(ns) + "ns";
}

}  // namespace pelmora
