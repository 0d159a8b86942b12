/*
 * Takes a version apart from its end: the build part is cut off first, then the pre-release, and
 * what remains must be three dotted numbers. Each part is checked as soon as it is cut, and the
 * first failure ends the parse with an error that quotes the whole input. Writing a version joins
 * the same parts again, leaving out empty ones.
 */
#include "utils/text/semver.hpp"

#include <charconv>

namespace pelmora {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Dot-separated identifiers, none empty; numeric ones of the pre-release without leading zeros.
bool valid_identifiers(std::string_view part, bool numeric_without_leading_zero) {
  while (true) {
    const auto dot = part.find('.');
    const std::string_view id = part.substr(0, dot);
    // Catches an empty part as well as "a..b" and a trailing dot, since after "a." the loop comes
    // round once more with nothing left.
    if (id.empty()) return false;
    for (char c : id)
      if (!is_identifier_char(c)) return false;
    // "rc.01" is refused, while "rc.0" and "rc.01a" pass: a single zero is fine, and an identifier
    // with a letter is not numeric.
    if (numeric_without_leading_zero && all_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    part.remove_prefix(dot + 1);
  }
}

Result<std::uint64_t> number(std::string_view text, const char* which) {
  if (!all_digits(text)) return err(std::string("the ") + which + " version is not a number");
  if (text.size() > 1 && text[0] == '0') return err(std::string("the ") + which + " version has a leading zero");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text holds digits only by now, so what fails here is a value beyond 64 bits.
  if (ec != std::errc() || end != text.data() + text.size())
    return err(std::string("the ") + which + " version is too large");
  return value;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view rest = text;
  // "+" has to be looked for before "-", because a build part may contain hyphens: "1.0.0+a-b" has
  // no pre-release.
  if (auto plus = rest.find('+'); plus != std::string_view::npos) {
    version.build = std::string(rest.substr(plus + 1));
    if (!valid_identifiers(version.build, false)) return err("invalid build part in " + std::string(text));
    rest = rest.substr(0, plus);
  }
  if (auto minus = rest.find('-'); minus != std::string_view::npos) {
    version.pre = std::string(rest.substr(minus + 1));
    if (!valid_identifiers(version.pre, true)) return err("invalid pre-release part in " + std::string(text));
    rest = rest.substr(0, minus);
  }
  const auto first = rest.find('.');
  const auto second = first == std::string_view::npos ? first : rest.find('.', first + 1);
  if (second == std::string_view::npos || rest.find('.', second + 1) != std::string_view::npos)
    return err("not three version numbers: " + std::string(text));
  auto major = number(rest.substr(0, first), "major");
  // For "1.22.3" the dots are at 1 and 4, so the middle part has 4 - 1 - 1 = 2 characters. An
  // empty part, as in "1..3", is refused by number().
  auto minor = number(rest.substr(first + 1, second - first - 1), "minor");
  auto patch = number(rest.substr(second + 1), "patch");
  for (auto* part : {&major, &minor, &patch})
    if (!*part) return err(part->error() + ": " + std::string(text));
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::string to_string(const SemVer& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) out += "-" + v.pre;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

}  // namespace pelmora
