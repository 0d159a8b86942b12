/*
 * Checks two JSON readers: parse_json keeps members in the order of the text, repeated keys
 * included, while parse_sorted_json sorts the keys and holds one value for each. Failures come
 * back as a message in the result, compared whole or in part. JsonLimits bounds nesting and
 * length, and a call without it falls back to default limits.
 */
#include "utils/json/json_parse.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelmora {
namespace {

// The depth counts brackets: nested_arrays(2) gives [[0]], and the number inside adds no level.
std::string nested_arrays(std::size_t depth, const std::string& inner = "0") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

TEST(JsonParse, ReadsEveryKindOfValueInOrder) {
  auto value = parse_json(R"({"z":1,"a":[true,null,-2,18446744073709551615,1.5,"t\u00e9"],"m":{}})");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(dump_json(*value), R"({"z":1,"a":[true,null,-2,18446744073709551615,1.5,"té"],"m":{}})");
  auto sorted = parse_sorted_json(R"({"z":1,"a":2})");
  ASSERT_TRUE(sorted.ok());
  EXPECT_EQ(sorted->dump(), R"({"a":2,"z":1})");
}

TEST(JsonParse, KeepsAKeyGivenTwiceSoDecodersCanTellWhileTheMapFormKeepsTheLaterValue) {
  auto value = parse_json(R"({"k":1,"other":0,"k":2})");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(count_members(*value, "k"), 2u);
  EXPECT_EQ(count_members(*value, "other"), 1u);
  EXPECT_EQ(count_members(*value, "absent"), 0u);
  EXPECT_EQ(*last_member(*value, "k"), 2);
  EXPECT_EQ(last_member(*value, "absent"), nullptr);
  EXPECT_EQ((*parse_sorted_json(R"({"k":1,"k":2})"))["k"], 2);
}

TEST(JsonParse, RefusesBadTextWithTheReason) {
  struct Case {
    const char* text;
    const char* reason_part;
  } cases[] = {
      {"", "unexpected end of input"},
      {"{", "unexpected end of input"},
      {"{} x", "syntax error"},
      {"{\"a\":01}", "syntax error"},
      {"\"\xff\"", "invalid string"},
      {"// c\n{}", "syntax error"},
  };
  for (const auto& c : cases) {
    auto value = parse_json(c.text);
    ASSERT_FALSE(value.ok()) << c.text;
    EXPECT_NE(value.error().find(c.reason_part), std::string::npos) << c.text << ": " << value.error();
  }
}

TEST(JsonParse, NestingBeyondTheLimitFailsWhileParsing) {
  JsonLimits limits;
  limits.max_depth = 8;
  EXPECT_TRUE(parse_json(nested_arrays(8), limits).ok());
  // Eight levels pass and the ninth fails, so max_depth is the deepest nesting still allowed.
  auto deep = parse_json(nested_arrays(9), limits);
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "JSON nested deeper than 8 levels");
  // A member after a very deep one used to overflow the stack when the object grew.
  auto hostile = parse_json("{\"a\":" + nested_arrays(60'000) + ",\"b\":1}");
  ASSERT_FALSE(hostile.ok());
  // No limits were passed, so this is the default of 128 levels.
  EXPECT_EQ(hostile.error(), "JSON nested deeper than 128 levels");
}

TEST(JsonParse, TextLongerThanTheLimitIsRefusedUnread) {
  JsonLimits limits;
  limits.max_bytes = 10;
  // This text is exactly 10 bytes long, so the limit itself still passes; one digit more makes 11.
  EXPECT_TRUE(parse_json("[1,2,3,45]", limits).ok());
  auto long_text = parse_json("[1,2,3,456]", limits);
  ASSERT_FALSE(long_text.ok());
  EXPECT_EQ(long_text.error(), "JSON text of 11 bytes is longer than the limit of 10 bytes");
}

TEST(JsonParse, ManyKeysAreAppendedWithoutLookingEarlierOnesUp) {
  std::string text = "{";
  // The first key has no comma before it. Searching the earlier keys for each new one would take
  // about 12.8 billion comparisons for 160,000 keys, which would show as a very slow test.
  for (int i = 0; i < 160'000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  text += "}";
  auto value = parse_json(text);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(value->size(), 160'000u);
  EXPECT_EQ(*last_member(*value, "k159999"), 159'999);
}

}  // namespace
}  // namespace pelmora
