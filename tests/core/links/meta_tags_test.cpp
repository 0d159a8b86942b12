/*
 * Runs extract_meta_content over a table of small HTML pages, each paired with the tag name to
 * look up and the content expected back. One loop checks every row, so a new rule needs only a new
 * row.
 */
#include "core/links/meta_tags.hpp"

#include <gtest/gtest.h>

namespace pelmora::core::links {
namespace {

TEST(MetaTags, TheThreePatternsInOrder) {
  struct Case {
    const char* page;
    const char* name;
    const char* content;  // nullptr: none
  };
  // The last row passes a lone parenthesis as the name. Put unescaped into a regular expression it
  // would be a malformed pattern, so that row, like the og.title ones, holds the name to a literal
  // match.
  const Case cases[] = {
      {R"(<meta property="og:title" content="A">)", "og:title", "A"},
      {R"(<meta content='B' data-x property='og:title'>)", "og:title", "B"},
      {R"(<meta name="description" content="C">)", "description", "C"},
      // Property before content wins over content before property, wherever each stands.
      {R"(<meta content="late" property="og:title"><meta property="og:title" content="first">)", "og:title", "first"},
      {R"(<meta property="og:title" content="it's">)", "og:title", "it"},  // cut at a quote
      {R"(<meta property="og:title" content="">)", "og:title", nullptr},
      {R"(<metaproperty="og:title" content="x">)", "og:title", nullptr},  // nothing between
      {R"(<META PROPERTY="og:title" CONTENT="x">)", "og:title", nullptr},
      {R"(<meta property="ogXtitle" content="x">)", "og.title", nullptr},  // the name is literal
      {R"(<meta property="og.title" content="dot">)", "og.title", "dot"},
      {R"(<meta property="og:title" content="&amp; x ">)", "og:title", "&amp; x "},
      {R"(<meta property="og:image" content="x">)", "og:title", nullptr},
      {R"(<meta name="description" content="desc">)", "og:title", nullptr},
      {"", "(", nullptr},
  };
  for (const auto& c : cases) {
    auto found = extract_meta_content(c.page, c.name);
    if (c.content) {
      // ASSERT and not EXPECT, because the next line dereferences the optional.
      ASSERT_TRUE(found.has_value()) << c.page;
      EXPECT_EQ(*found, c.content) << c.page;
    } else {
      EXPECT_FALSE(found.has_value()) << c.page;
    }
  }
}

}  // namespace
}  // namespace pelmora::core::links
