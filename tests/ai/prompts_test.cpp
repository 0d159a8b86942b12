/*
 * Holds two prompt constants equal, byte for byte, to fixture files and checks how search hits are
 * laid out as reference text. Sizes, line counts and endings of the fixtures are checked first, so
 * a damaged fixture shows up as such and not only as a mismatch with the constant.
 */
#include "ai/prompts.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/temp_home.hpp"
#include "utils/json/json.hpp"
#include "utils/text/text.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::ai {
namespace {

std::string fixture(const std::string& name) { return pelmora::testing::read_fixture("ai/" + name); }

std::size_t line_feeds(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Prompts, TheChatOpeningIsOneLineAndTwoLineFeeds) {
  const std::string golden = fixture("chat_system_prompt.txt");
  EXPECT_EQ(golden.size(), 113u);
  EXPECT_EQ(line_feeds(golden), 2u);
  EXPECT_TRUE(golden.ends_with("。\n\n"));
  EXPECT_EQ(std::string(CHAT_SYSTEM_PROMPT), golden);
}

TEST(Prompts, TheAnalysisInstructionHoldsItsTemplateAsPrettyPrintedJson) {
  const std::string golden = fixture("analysis_prompt.txt");
  EXPECT_EQ(golden.size(), 690u);
  EXPECT_EQ(code_point_count(golden), 420u);
  EXPECT_EQ(line_feeds(golden), 28u);
  EXPECT_TRUE(golden.ends_with("视频文案：\n"));
  EXPECT_EQ(std::string(ANALYSIS_PROMPT), golden);

  // Lines 4 to 24 are the template in the standard two-blank form, members in order.
  auto lines = split_lines(golden);
  ASSERT_EQ(lines.size(), 28u);
  std::string template_text;
  // Indexes 3 to 23 are the 21 template lines. The last gets no line feed because dump() ends
  // without one.
  for (std::size_t i = 3; i < 24; ++i) template_text += std::string(lines[i]) + (i < 23 ? "\n" : "");
  EXPECT_EQ(Json::parse(template_text).dump(2, ' ', false), template_text);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[24], "");
  EXPECT_EQ(lines[25], "如果某个部分不存在，可以设为 null。");
}

TEST(Prompts, ReferencesAreSeparatedByABlankLineInSearchOrder) {
  auto hit = [](const std::string& name, const std::string& snippet) {
    // The content "whole" differs from the snippets, so text taken from the wrong field would fail
    // the comparison.
    return KbSearchHit{Document{"id-" + name, name, "c", "whole", "t"}, 0.1f, snippet};
  };
  EXPECT_EQ(reference_text({}), "");
  EXPECT_EQ(reference_text({hit("甲", "一")}), "【甲】一");
  // An empty name or snippet keeps its brackets and its place, and nothing follows the last hit.
  EXPECT_EQ(reference_text({hit("甲", "一"), hit("乙", ""), hit("", "三")}), "【甲】一\n\n【乙】\n\n【】三");
}

}  // namespace
}  // namespace pelmora::ai
