#pragma once
// Semantic versions ("1.1.0", "2.0.0-rc.1+build.5").
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/result.hpp"

namespace pelmora {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // after "-", empty when none
  std::string build;  // after "+", empty when none
  bool operator==(const SemVer&) const = default;
};

// Three numbers without leading zeros, then an optional pre-release and build part
// of dot-separated [0-9A-Za-z-] identifiers. The error names what is wrong.
Result<SemVer> parse_semver(std::string_view text);

std::string to_string(const SemVer& version);

}  // namespace pelmora
