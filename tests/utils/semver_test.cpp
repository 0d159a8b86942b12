/*
 * Checks that parse_semver accepts strict three-part versions, splits off the optional parts and
 * rejects everything malformed in the list.
 */
#include "utils/text/semver.hpp"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(SemVer, ParsesTheThreeNumbersAndTheOptionalParts) {
  auto plain = parse_semver("1.1.0");
  ASSERT_TRUE(plain);
  EXPECT_EQ(*plain, (SemVer{1, 1, 0, "", ""}));
  auto full = parse_semver("2.10.3-rc.1+build.5");
  ASSERT_TRUE(full);
  EXPECT_EQ(*full, (SemVer{2, 10, 3, "rc.1", "build.5"}));
  EXPECT_EQ(to_string(*full), "2.10.3-rc.1+build.5");
  // Leading zeros are allowed in the build part, though 1.1.0-01 below is refused.
  EXPECT_TRUE(parse_semver("0.0.0-alpha-1+001"));

  // The last entry is too large for 64 bits.
  for (const char* bad : {"", "1", "1.1", "1.1.0.0", "01.1.0", "1.1.x", "1.1.0-", "1.1.0+", "1.1.0-a..b", "1.1.0-01",
                          "1.1.0-a_b", "-1.1.0", " 1.1.0", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

}  // namespace
}  // namespace pelmora
