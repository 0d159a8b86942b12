/*
 * Checks that text is counted and cut by code point rather than by byte, and that malformed bytes
 * are found after valid text.
 */
#include "utils/text/utf8.hpp"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(Utf8, CountsAndCutsByCharacterWhateverItsWidth) {
  const std::string text = "aé字😀b";  // 1, 2, 3, 4 and 1 bytes
  EXPECT_EQ(code_point_count(text), 5u);
  EXPECT_EQ(code_point_count(""), 0u);
  const std::vector<std::pair<std::size_t, std::string>> prefixes = {{0, ""},      {1, "a"},  {2, "aé"}, {3, "aé字"},
                                                                     {4, "aé字😀"}, {5, text}, {6, text}, {1000, text}};
  // Counts above five return the whole text instead of failing.
  for (const auto& [count, expected] : prefixes) EXPECT_EQ(code_point_prefix(text, count), expected) << count;
  EXPECT_EQ(code_point_prefix("", 3), "");
}

TEST(Utf8, ValidityHoldsAcrossAsciiRunsAndMultiByteCharacters) {
  EXPECT_TRUE(is_valid_utf8("plain ascii 字 and more ascii 😀"));
  EXPECT_FALSE(is_valid_utf8("ascii then a lone continuation \x80"));
  // The lead byte e5 needs two continuation bytes and has one; ed a0 80 would decode to U+D800,
  // which UTF-8 excludes.
  EXPECT_FALSE(is_valid_utf8("truncated \xe5\xad"));
  EXPECT_FALSE(is_valid_utf8("surrogate \xed\xa0\x80"));
}

}  // namespace
}  // namespace pelmora
