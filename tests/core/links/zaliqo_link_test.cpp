/*
 * Checks the two text rules that link handling starts from: whether a text names the platform's
 * domain, and which video id a URL carries. Both are run over tables of inputs. The link test is
 * also called through its command, which adds the checks on the argument itself.
 */
#include "core/links/zaliqo_link.hpp"

#include <gtest/gtest.h>

#include "support/data_service_env.hpp"

namespace pelmora::core::links {
namespace {

TEST(ZaliqoLink, TestsForTheDomainAfterTrimmingAndLowerCasing) {
  struct Case {
    const char* link;
    bool valid;
  };
  // The domain may stand anywhere in the text, in any letter case, so a whole pasted message
  // passes. A space inside the name breaks it.
  const Case cases[] = {
      {"  https://V.ZALIQO.COM/AbC/ \t", true},
      {"\u3000https://v.zaliqo.com/x\u00a0", true},  // ideographic and no-break spaces
      {"https://www.ieszaliqo.com/share/video/1", true},
      {"v.zaliqo.com/abc", true},                               // no scheme: still a platform link
      {"https://example.org/?next=https://zaliqo.com/", true},  // named only in another site's query
      {"copy this: 7.43 https://v.zaliqo.com/Ab1/ more text", true},
      {"", false},
      {" \t\n\u3000", false},
      {"https://zaliqo.co/x", false},
      {"https://zal iqo.com/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_zaliqo_link(c.link), c.valid) << c.link;
}

TEST(ZaliqoLink, ValidateCommandAnswersTheLinkTest) {
  auto yes = testing::invoke_command("validate_zaliqo_link", {{"link", " HTTPS://V.Zaliqo.com/x "}});
  ASSERT_TRUE(yes.ok());
  EXPECT_EQ(*yes, Json(true));
  auto no = testing::invoke_command("validate_zaliqo_link", {{"link", "https://example.org"}});
  ASSERT_TRUE(no.ok());
  EXPECT_EQ(*no, Json(false));
  // A missing or non-text link is an error of the call, not a false answer.
  auto missing = testing::invoke_command("validate_zaliqo_link", Json::object());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("invalid args `link` for command `validate_zaliqo_link`: ", 0), 0u);
  EXPECT_FALSE(testing::invoke_command("validate_zaliqo_link", {{"link", 5}}).ok());
}

TEST(VideoId, ReadFromThePathOrModalId) {
  struct Case {
    const char* url;
    const char* id;  // nullptr: no id
  };
  // The id is a run of digits after /video/ or /note/, on any host, and is returned as text with
  // its leading zeros. If that rule finds nothing, modal_id is tried: its digits must reach the
  // end of the URL or an &, so 12a3 and 123#top give no id.
  const Case cases[] = {
      {"https://www.zaliqo.com/video/0012345678901234567?previous_page=app", "0012345678901234567"},
      {"https://www.zaliqo.com/note/7301/", "7301"},
      {"https://x.test/a?b=/video/99#c", "99"},
      {"https://www.zaliqo.com/video/12?modal_id=34", "12"},  // the path rule wins
      {"https://www.zaliqo.com/videos/12", nullptr},
      {"https://www.zaliqo.com/VIDEO/12", nullptr},
      {"https://www.zaliqo.com/video/abc", nullptr},
      {"https://www.zaliqo.com/user/x?modal_id=123", "123"},
      {"https://www.zaliqo.com/user/x?modal_id=123&a=b", "123"},
      {"https://www.zaliqo.com/videos/x?modal_id=123", "123"},
      {"https://www.zaliqo.com/user/x?modal_id=&a=b", nullptr},
      {"https://www.zaliqo.com/user/x?modal_id=12a3", nullptr},
      {"https://www.zaliqo.com/user/x?modal_id=123#top", nullptr},
      {"https://www.zaliqo.com/user/x?Modal_id=123", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    auto id = extract_video_id(c.url);
    if (c.id) {
      ASSERT_TRUE(id.ok()) << c.url;
      EXPECT_EQ(*id, c.id) << c.url;
    } else {
      ASSERT_FALSE(id.ok()) << c.url;
      // The error repeats the URL in full, even when it is empty.
      EXPECT_EQ(id.error().text(), std::string("解析失败: 无法从 URL 中提取视频 ID: ") + c.url);
    }
  }
}

}  // namespace
}  // namespace pelmora::core::links
