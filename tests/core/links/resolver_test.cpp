/*
 * Drives the command that turns a shared link into video data, with loopback servers in place of
 * the platform's two hosts and the local service. A test sets its handlers, calls start() to
 * register the routes and point the environment at the servers, then sends a link through parse().
 * Redirects lead to a video id, and the channels are tried in order until one answers: local
 * service, detail API, share page, item info. Checks cover the answer, the debug lines on stderr
 * and the requests the servers recorded. The last tests need no server and check the record
 * parsers and URL builders.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "core/dataservices/mcp_client.hpp"
#include "core/links/zaliqo_parser.hpp"
#include "support/data_service_env.hpp"
#include "support/stand_in.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::links {
namespace {

using testing::Gate;
using testing::StandIn;

// Kept as text with leading zeros: passing through an integer anywhere would turn it into
// 73012345678901234, and the URL comparisons below would fail.
const std::string kId = "0073012345678901234";
const std::string kBrowserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";
// "ttwid=3%7C8051962473": the stand-in's server decodes percent-escapes in header values.
const std::string kCookieAsSeen = "ttwid=3|8051962473";
const std::string kAllFailed =
    "链接解析失败: 解析失败: 所有 API 渠道均失败，Zaliqo可能更新了接口。建议使用外部 MCP 服务。";

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

void json_reply(httplib::Response& res, const std::string& body) { res.set_content(body, "application/json"); }

// Stand-ins for the platform's web host (share links, detail API, share page),
// its ies host (item-info API) and the local service (/parse). By default every
// channel fails; a test replaces the handlers it needs.
class Resolver : public ::testing::Test {
 protected:
  // Each default fails in its own channel's way: an error status, a null item, a page without meta
  // tags, an empty list. The handlers are declared before the servers and so are destroyed after
  // them.
  Handler local_parse = [](auto&, auto& res) { json_reply(res, R"({"status":"error","error":"not found"})"); };
  Handler detail = [](auto&, auto& res) { json_reply(res, R"({"status_code":0,"quvex_detail":null})"); };
  Handler share_page = [](auto&, auto& res) { res.set_content("<html><head></head></html>", "text/html"); };
  Handler item_info = [](auto&, auto& res) { json_reply(res, R"({"item_list":[]})"); };
  // Read only by start(), so a test that wants the local service down must clear it first.
  bool local_running = true;

  // The channel routes capture this and look the handler up at each request, so a test may replace
  // a handler after start() as well as before. The environment is set last because it needs the
  // servers' base URLs.
  void start() {
    // A normal share link takes two redirects: /s/ok to /s/hop to /video/ with the id. The cookie
    // set here is bait: a client that kept it would send it on the next hop.
    web.server().Get("/s/ok", [](auto&, auto& res) {
      res.set_header("Set-Cookie", "session=secret; Path=/");
      res.set_redirect("/s/hop");
    });
    web.server().Get("/s/hop", [](auto&, auto& res) { res.set_redirect("/video/" + kId + "?previous_page=app"); });
    web.server().Get(R"(/video/\d+)", [](auto&, auto& res) { res.set_content(std::string(4096, 'x'), "text/html"); });
    web.server().Get("/s/no-id", [](auto&, auto& res) { res.set_redirect("/user/abc?from=share"); });
    web.server().Get("/user/abc", [](auto&, auto& res) { res.set_content("profile", "text/html"); });
    // Holds the reply until the gate opens, so how long it takes is up to the test and not to a
    // sleep.
    web.server().Get("/s/slow", [this](auto&, auto& res) {
      gate.wait();
      res.set_content("late", "text/html");
    });
    web.server().Get("/s/to-file", [](auto&, auto& res) { res.set_redirect("file:///etc/passwd"); });
    web.server().Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      // /hop/N reaches the video after N redirects.
      int n = std::stoi(req.matches[1]);
      res.set_redirect(n <= 1 ? "/video/" + kId : "/hop/" + std::to_string(n - 1));
    });
    web.server().Get("/quvex/v1/web/quvex/detail/", [this](auto& req, auto& res) { detail(req, res); });
    web.server().Get(R"(/share/video/\d+)", [this](auto& req, auto& res) { share_page(req, res); });
    ies.server().Get("/web/api/v2/quvex/iteminfo/", [this](auto& req, auto& res) { item_info(req, res); });
    local.server().Get("/parse", [this](auto& req, auto& res) { local_parse(req, res); });
    web.start();
    ies.start();
    if (local_running) local.start();

    Environment env = testing::loopback_environment();
    env.data_services.platform_web_base = web.base_url();
    env.data_services.platform_ies_base = ies.base_url();
    if (local_running) env.data_services.local_service_base = local.base_url();
    // Long enough for a loaded machine; the time-out case sets its own.
    env.data_services.resolver_timeout = std::chrono::seconds(60);
    set_environment(env);
  }
  // Call it after start(), which sets the limit to 60 seconds and would overwrite this one. The
  // current environment is copied, so the server addresses stay as they are.
  void use_resolver_limit(std::chrono::milliseconds limit) {
    Environment env = *environment();
    env.data_services.resolver_timeout = limit;
    set_environment(env);
  }

  // A share link that names the platform's domain and leads to the web stand-in.
  std::string share_link(const std::string& path = "/s/ok") const { return web.base_url() + path + "?utm=zaliqo.com"; }

  // Goes through the command by name, so the tests see the JSON or the error text that a caller of
  // the command gets.
  ipc::Answer parse(const std::string& link) { return testing::invoke_command("parse_zaliqo_link", {{"link", link}}); }

  // The video address without the previous_page query that /s/hop adds.
  std::string canonical() const { return web.base_url() + "/video/" + kId; }

  // A destructor's body runs before the members are destroyed, so a handler still waiting in
  // /s/slow is released first, even when a failed ASSERT ended the test early.
  ~Resolver() override { gate.open(); }

  StandIn web, ies, local;
  Gate gate;
};

// The link leads to a working route but lacks the zaliqo.com that share_link() puts in the query,
// so the domain test alone refuses it.
TEST_F(Resolver, RefusesNonPlatformLinksWithoutAnyRequest) {
  start();
  auto answer = parse("  " + web.base_url() + "/s/ok  ");
  ASSERT_FALSE(answer.ok());
  // The message repeats the link as it was given, with the outer spaces still there.
  EXPECT_EQ(answer.error(), "链接无效:   " + web.base_url() + "/s/ok  ");
  EXPECT_TRUE(web.seen().empty());
  EXPECT_TRUE(local.seen().empty());
}

TEST_F(Resolver, FirstRequestFailuresEndBeforeAnyChannel) {
  start();
  struct Case {
    std::string link;
    std::string expected_prefix;
  };
  // The links carry the platform's domain, in the host or in the query, so that they pass the link
  // test and fail at the request itself. /hop/11 needs eleven redirects, one more than are
  // followed.
  const Case cases[] = {
      // No scheme: nothing is sent anywhere.
      {"v.zaliqo.com/AbCd", "链接解析失败: 网络请求失败: "},
      {"http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/s/x?zaliqo.com",
       "链接解析失败: 网络请求失败: "},
      {share_link("/hop/11"), "链接解析失败: 网络请求失败: "},
      // Only http and https are followed.
      {share_link("/s/to-file"), "链接解析失败: 网络请求失败: "},
  };
  for (const auto& c : cases) {
    auto answer = parse(c.link);
    ASSERT_FALSE(answer.ok()) << c.link;
    // Only the start of the message is fixed. What follows depends on the failure, so the next
    // check asks just that something does.
    EXPECT_EQ(answer.error().rfind(c.expected_prefix, 0), 0u) << answer.error();
    EXPECT_GT(answer.error().size(), c.expected_prefix.size()) << answer.error();
  }
  // The id is read where the redirects end.
  auto no_id = parse(share_link("/s/no-id"));
  ASSERT_FALSE(no_id.ok());
  EXPECT_EQ(no_id.error(),
            "链接解析失败: 解析失败: 无法从 URL 中提取视频 ID: " + web.base_url() + "/user/abc?from=share");
  // Without an id there is nothing to ask for, so neither the local service nor the detail API may
  // have seen a request.
  EXPECT_TRUE(local.seen().empty());
  EXPECT_TRUE(web.seen_at("/quvex/v1/web/quvex/detail/").empty());
}

// The stand-in holds its reply until the end: only the limit can end the request.
TEST_F(Resolver, ShareLinkThatDoesNotAnswerInTimeIsATimeout) {
  start();
  use_resolver_limit(std::chrono::milliseconds(300));
  auto answer = parse(share_link("/s/slow"));
  // Opened once the answer is in, so the waiting handler can finish. The request had already ended
  // at its 300 ms limit.
  gate.open();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "请求超时");
  EXPECT_TRUE(local.seen().empty());
}

// The upper edge of the redirect limit: /hop/10 counts down to /hop/1 in nine redirects, and the
// tenth reaches the video. The failing side, /hop/11, is tested above.
TEST_F(Resolver, TenRedirectsAreFollowed) {
  local_parse = [](auto&, auto& res) { json_reply(res, R"({"status":"success","data":{"title":"ten"}})"); };
  start();
  auto answer = parse(share_link("/hop/10"));
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["title"], "ten");
}

TEST_F(Resolver, LocalServiceAnswerWinsAndIsAskedForTheCanonicalUrl) {
  local_parse = [](auto&, auto& res) {
    json_reply(res, R"({"status":"success","data":{"title":"标题","download_url":"https://cdn.test/playwm/v.mp4",
        "cover":"https://cdn.test/c.jpg","author":"作者","video_id":"1","likes":10,"comments":-2,"shares":1.5}})");
  };
  start();
  auto answer = parse(share_link());
  ASSERT_TRUE(answer.ok()) << answer.error();
  // Counts must be non-negative whole numbers: likes 10 stays, while comments -2 and shares 1.5
  // become 0. The missing duration gives 0 too. The address keeps its playwm, which the platform's
  // own APIs have replaced.
  EXPECT_EQ(answer->dump(),
            R"({"video_url":"https://cdn.test/playwm/v.mp4","title":"标题","author":"作者","likes":10,"comments":0,)"
            R"("shares":0,"cover_url":"https://cdn.test/c.jpg","duration":0})");

  // The share link: Accept as a browser sends it, the browser User-Agent, and no
  // cookie carried from one hop to the next.
  auto hops = web.seen();
  ASSERT_GE(hops.size(), 2u);
  EXPECT_EQ(hops[0].target, "/s/ok?utm=zaliqo.com");
  EXPECT_EQ(hops[0].header("Accept"), "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
  EXPECT_EQ(hops[0].header("User-Agent"), kBrowserAgent);
  // /s/ok answered with a Set-Cookie, so a cookie on a later hop would mean the client had stored
  // it.
  for (const auto& hop : hops) EXPECT_FALSE(hop.has_header("Cookie")) << hop.target;

  auto asked = local.seen_at("/parse");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "GET");
  EXPECT_EQ(asked[0].target, "/parse?link=" + http::url_encode(canonical()));
  // The encoded link must begin right after the 12 characters of "/parse?link=". The literal also
  // pins the escapes themselves, which the line above takes from the project's own url_encode.
  EXPECT_EQ(asked[0].target.find("http%3A%2F%2F127.0.0.1%3A"), std::string("/parse?link=").size());
  EXPECT_EQ(asked[0].header("User-Agent"), kBrowserAgent);
  EXPECT_TRUE(web.seen_at("/quvex/v1/web/quvex/detail/").empty());
}

// The status alone decides. A success without data counts as an answer with empty fields and the
// author 未知, and the later channels are not asked.
TEST_F(Resolver, LocalServiceSuccessWithoutDataEndsTheSearch) {
  local_parse = [](auto&, auto& res) { json_reply(res, R"({"status":"success"})"); };
  start();
  auto answer = parse(share_link());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->dump(), R"({"video_url":"","title":"","author":"未知","likes":0,"comments":0,"shares":0,)"
                            R"("cover_url":"","duration":0})");
  EXPECT_TRUE(web.seen_at("/quvex/v1/web/quvex/detail/").empty());
}

// Several rules in one item: 15999 ms is cut, not rounded, to 15 s, a like count of -5 becomes 0,
// and playwm turns into play both in the path and in the query. The number 2 in url_list shows
// that a stray entry after the first does no harm.
const char* kDetailItem = R"({"quvex_detail":{"desc":"一条视频","create_time":1700000000,
    "author":{"nickname":"小明","unique_id":"","short_id":"42"},
    "video":{"duration":15999,"play_addr":{"url_list":["https://cdn.test/playwm/x?ratio=playwm",2]},
             "cover":{"url_list":["https://cdn.test/cover.jpg"]}},
    "statistics":{"digg_count":-5,"comment_count":7,"share_count":3}}})";

// Nothing serves the local service here, so channel 0 ends in a failed connection and not in an
// error reply. That must be logged and passed over, not returned to the caller.
TEST_F(Resolver, LocalServiceDownFallsThroughToTheDetailApi) {
  local_running = false;
  detail = [](auto&, auto& res) { json_reply(res, kDetailItem); };
  start();
  ::testing::internal::CaptureStderr();
  auto answer = parse(share_link());
  std::string debug = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer->dump(),
            R"({"video_url":"https://cdn.test/play/x?ratio=play","title":"一条视频","author":"小明","likes":0,)"
            R"("comments":7,"shares":3,"cover_url":"https://cdn.test/cover.jpg","duration":15})");
  EXPECT_NE(debug.find("[DEBUG] === 尝试渠道0: Local Sidecar API ===\n[DEBUG] 请求 Sidecar: "), std::string::npos);
  EXPECT_NE(debug.find("[DEBUG] Sidecar 连接失败: "), std::string::npos);
  EXPECT_NE(debug.find("[DEBUG] === 尝试渠道1: detail API ===\n"), std::string::npos);
  EXPECT_NE(debug.find("[DEBUG] 解析成功: 一条视频 - 小明\n"), std::string::npos);

  auto asked = web.seen_at("/quvex/v1/web/quvex/detail/");
  ASSERT_EQ(asked.size(), 1u);
  // The whole target is compared, so the id must arrive with its leading zeros and the parameters
  // in this order.
  EXPECT_EQ(asked[0].target, "/quvex/v1/web/quvex/detail/?quvex_id=" + kId + "&aid=6383");
  EXPECT_EQ(asked[0].header("Accept"), "application/json");
  EXPECT_EQ(asked[0].header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
  EXPECT_EQ(asked[0].header("Referer"), web.base_url() + "/");
  EXPECT_EQ(asked[0].header("Cookie"), kCookieAsSeen);
  // The detail API answered, so the share page must not have been fetched.
  EXPECT_TRUE(web.seen_at("/share/video/" + kId).empty());
}

TEST_F(Resolver, LocalServiceErrorWithoutReasonIsPrintedAndChannelOneFollows) {
  local_parse = [](auto&, auto& res) { json_reply(res, R"({"status":"error"})"); };
  detail = [](auto&, auto& res) { json_reply(res, kDetailItem); };
  start();
  ::testing::internal::CaptureStderr();
  auto answer = parse(share_link());
  std::string debug = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok()) << answer.error();
  // The reply has no error field, so the fixed text 未知错误 stands in for the reason. It shows only
  // in the debug output, and the answer comes from channel 1.
  EXPECT_NE(debug.find("[DEBUG] Sidecar 返回错误: 未知错误\n"), std::string::npos);
  EXPECT_EQ((*answer)["title"], "一条视频");
}

TEST_F(Resolver, DetailApiFailuresFallThroughToTheSharePage) {
  // Bodies without a usable item, whether well-formed JSON, an empty reply or HTML. Each must
  // count as a failed channel and must not end the search.
  const std::vector<std::pair<const char*, Handler>> failures = {
      {"null item", [](auto&, auto& res) { json_reply(res, R"({"quvex_detail":null})"); }},
      {"missing item", [](auto&, auto& res) { json_reply(res, R"({"other":1})"); }},
      {"empty body", [](auto&, auto& res) { res.set_content("", "application/json"); }},
      {"not JSON", [](auto&, auto& res) { res.set_content("<html>blocked</html>", "text/html"); }},
      {"JSON array", [](auto&, auto& res) { json_reply(res, "[1]"); }},
  };
  share_page = [](auto&, auto& res) {
    res.set_content(R"(<html><head><meta property="og:title" content="分享标题">)"
                    R"(<meta property="og:image" content="https://cdn.test/og.jpg"></head></html>)",
                    "text/html; charset=utf-8");
  };
  start();
  for (const auto& [name, failure] : failures) {
    SCOPED_TRACE(name);
    // Takes effect without a restart, since the route reads the member at each request.
    detail = failure;
    auto answer = parse(share_link());
    ASSERT_TRUE(answer.ok()) << answer.error();
    // Meta tags supply only the title and the cover. The address stays empty and the counts 0, yet
    // the command still succeeds.
    EXPECT_EQ(answer->dump(), R"({"video_url":"","title":"分享标题","author":"未知","likes":0,"comments":0,)"
                              R"("shares":0,"cover_url":"https://cdn.test/og.jpg","duration":0})");
  }
  auto pages = web.seen_at("/share/video/" + kId);
  // One page request for each failure shows that none of them was answered by an earlier channel.
  ASSERT_EQ(pages.size(), failures.size());
  // This channel presents itself as a link-preview crawler and sends no cookie, unlike the detail
  // and item-info requests.
  EXPECT_EQ(pages[0].header("User-Agent"), "facebookexternalhit/1.1");
  EXPECT_EQ(pages[0].header("Accept"), "text/html");
  EXPECT_FALSE(pages[0].has_header("Cookie"));
}

TEST_F(Resolver, SharePageMetaTagsInEitherOrderOrOnlyADescription) {
  struct Case {
    const char* name;
    std::string page;
    std::string content_type;
    std::string title;
    std::string cover;
  };
  // Entities stay as written, the page's charset is converted to UTF-8, and a byte that is not
  // valid UTF-8 becomes U+FFFD, the bytes EF BF BD. The bad-bytes literals are split before the b
  // because a hex escape would otherwise take it as another digit.
  const std::vector<Case> cases = {
      {"content before property",
       R"(<meta data-x="1" content='反序标题' property='og:title'><meta content="https://c/i.png" property="og:image">)",
       "text/html", "反序标题", "https://c/i.png"},
      {"only a description", R"(<meta name="description" content="只有描述 &amp; more">)", "text/html",
       "只有描述 &amp; more", ""},
      // "中文标题" in GBK.
      {"GBK page", "<meta property=\"og:title\" content=\"\xD6\xD0\xCE\xC4\xB1\xEA\xCC\xE2\">",
       "text/html; charset=GBK", "中文标题", ""},
      {"bad bytes",
       "<meta property=\"og:title\" content=\"a\xFF"
       "b\">",
       "text/html",
       "a\xEF\xBF\xBD"
       "b",
       ""},
  };
  // The handler holds it by reference, so each request is served the page of the case being
  // checked. It moves on only after parse() has returned.
  std::size_t next = 0;
  share_page = [&](auto&, auto& res) { res.set_content(cases[next].page, cases[next].content_type); };
  start();
  for (; next < cases.size(); ++next) {
    const auto& c = cases[next];
    SCOPED_TRACE(c.name);
    auto answer = parse(share_link());
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ((*answer)["title"], c.title);
    EXPECT_EQ((*answer)["cover_url"], c.cover);
    EXPECT_EQ((*answer)["video_url"], "");
  }
}

TEST_F(Resolver, ItemInfoApiIsTheLastChannel) {
  // Only the first item of the list is used, and both occurrences of playwm in its address are
  // replaced. The other three channels keep their failing defaults, so the search gets this far.
  item_info = [](auto&, auto& res) {
    json_reply(res, R"({"item_list":[{"desc":"最后","author":{"nickname":"n"},
        "video":{"play_addr":{"url_list":["https://cdn.test/playwm/playwm.mp4"]}}},{"desc":"second"}]})");
  };
  start();
  auto answer = parse(share_link());
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ((*answer)["title"], "最后");
  EXPECT_EQ((*answer)["video_url"], "https://cdn.test/play/play.mp4");
  auto asked = ies.seen();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].target, "/web/api/v2/quvex/iteminfo/?item_ids=" + kId);
  EXPECT_EQ(asked[0].header("Cookie"), kCookieAsSeen);
  EXPECT_EQ(asked[0].header("Referer"), web.base_url() + "/");
}

// A 95 s video keeps its length through every channel that reports one: the local
// service in seconds, the platform's two APIs in milliseconds; the share page has none.
TEST_F(Resolver, EveryChannelThatKnowsTheDurationCarriesIt) {
  // Number of the one channel that succeeds. The channels before it fail, so the search must reach
  // it. Atomic because the test's thread writes it while the servers' threads read it.
  std::atomic<int> answering{0};
  local_parse = [&](auto&, auto& res) {
    json_reply(res, answering == 0 ? R"({"status":"success","data":{"title":"t","duration":95}})"
                                   : R"({"status":"error"})");
  };
  detail = [&](auto&, auto& res) {
    // 95999 ms must give 95 s. Rounding would give 96, and a missing conversion 95999.
    json_reply(res, answering == 1 ? R"({"quvex_detail":{"desc":"t","video":{"duration":95999}}})"
                                   : R"({"quvex_detail":null})");
  };
  share_page = [&](auto&, auto& res) {
    res.set_content(answering == 2 ? R"(<html><meta property="og:title" content="t"></html>)" : "<html></html>",
                    "text/html");
  };
  item_info = [&](auto&, auto& res) {
    json_reply(res, answering == 3 ? R"({"item_list":[{"desc":"t","video":{"duration":95000}}]})"
                                   : R"({"item_list":[]})");
  };
  start();
  for (int channel : {0, 1, 2, 3}) {
    answering = channel;
    auto answer = parse(share_link());
    ASSERT_TRUE(answer.ok()) << channel << ": " << answer.error();
    EXPECT_EQ((*answer)["title"], "t") << channel;
    EXPECT_EQ((*answer)["duration"], channel == 2 ? 0 : 95) << channel;
  }
}

TEST_F(Resolver, AllChannelsFailing) {
  start();
  ::testing::internal::CaptureStderr();
  auto answer = parse(share_link());
  std::string debug = ::testing::internal::GetCapturedStderr();
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), kAllFailed);
  // Each heading must be printed, which shows that no channel was skipped on the way to the final
  // error.
  for (const char* line : {"=== 尝试渠道0: Local Sidecar API ===", "=== 尝试渠道1: detail API ===",
                           "=== 尝试渠道2: Share 页面 ===", "=== 尝试渠道3: iteminfo API ==="})
    EXPECT_NE(debug.find(std::string("[DEBUG] ") + line + "\n"), std::string::npos) << line;
  // Exactly one request each: a failed channel is not tried again.
  EXPECT_EQ(local.seen_at("/parse").size(), 1u);
  EXPECT_EQ(ies.seen().size(), 1u);
}

TEST_F(Resolver, PreviewNeverCutsACharacter) {
  // 299 ASCII bytes, then a three-byte character across byte 300.
  const std::string long_body = "{\"x\":\"" + std::string(293, 'a') + "中文\"}";
  const std::string short_body = R"({"quvex_detail":null,"短":1})";
  // The first detail request gets the long body and the next one the short body. This fits the
  // loop below because each parse() asks the detail API once.
  bool first = true;
  detail = [&](auto&, auto& res) {
    json_reply(res, first ? long_body : short_body);
    first = false;
  };
  start();
  for (const std::string* body : {&long_body, &short_body}) {
    ::testing::internal::CaptureStderr();
    (void)parse(share_link());
    std::string debug = ::testing::internal::GetCapturedStderr();
    auto at = debug.find("[DEBUG] 响应预览: ");
    ASSERT_NE(at, std::string::npos);
    auto begin = at + std::string("[DEBUG] 响应预览: ").size();
    std::string preview = debug.substr(begin, debug.find('\n', begin) - begin);
    // The length line counts the bytes of the whole body, not of the preview. For the long body
    // that is 6 + 293 + 6 + 2 = 307.
    EXPECT_NE(debug.find("[DEBUG] 响应长度: " + std::to_string(body->size()) + " 字符\n"), std::string::npos);
    if (body == &short_body) {
      EXPECT_EQ(preview, short_body);
    } else {
      // A plain cut at 300 would leave one byte of the three-byte character that starts after byte
      // 299. The preview has to stop before it, so it may be a little shorter than 300 but never
      // longer.
      EXPECT_LE(preview.size(), 300u);
      EXPECT_GE(preview.size(), 298u);
      EXPECT_EQ(preview, long_body.substr(0, preview.size()));
      EXPECT_TRUE(is_valid_utf8(preview));
    }
  }
}

TEST(ResolverRecords, PlatformItemFieldsAndTheirDefaults) {
  // Values of the wrong type or range, one rule each. 999 ms is less than a whole second and gives
  // 0, the like count 1.0 is no integer and gives 0, and the comment count is the largest 64-bit
  // value and must survive unchanged.
  auto item = SortedJson::parse(R"({"desc":5,"author":{"unique_id":7,"short_id":"s1"},
      "video":{"duration":999,"play_addr":{"url_list":[]},"cover":{"url_list":"x"}},
      "statistics":{"digg_count":1.0,"comment_count":18446744073709551615,"share_count":"3"},
      "create_time":-12})");
  auto r = parse_quvex_item(item, "9");
  EXPECT_EQ(r.video_id, "9");
  EXPECT_EQ(r.title, "");
  EXPECT_EQ(r.author, "未知");
  EXPECT_EQ(r.author_id, "s1");  // unique_id is no text
  EXPECT_EQ(r.play_url, "");
  EXPECT_EQ(r.cover, "");
  EXPECT_EQ(r.duration_secs, 0u);
  EXPECT_EQ(r.like_count, 0u);
  EXPECT_EQ(r.comment_count, 18446744073709551615ull);
  EXPECT_EQ(r.share_count, 0u);
  // The creation time is signed, so a negative value is kept where a negative count would become
  // 0.
  EXPECT_EQ(r.create_time, -12);

  // An empty unique_id is still text and wins over short_id. The fallback is only for a unique_id
  // that is no text, as in the item above.
  auto empty_unique = parse_quvex_item(SortedJson::parse(R"({"author":{"unique_id":"","short_id":"s"}})"), "1");
  EXPECT_EQ(empty_unique.author_id, "");
  // An item that is no object gives the defaults, and the id passed in is kept.
  auto not_object = parse_quvex_item(SortedJson::parse("[1,2]"), "1");
  EXPECT_EQ(not_object.author, "未知");
  EXPECT_EQ(not_object.video_id, "1");
}

// Only a non-negative integer counts as a duration. A negative, fractional, quoted or missing one
// gives 0 and no error, and the value must pass unchanged into the video data.
TEST(ResolverRecords, LocalServiceDurationIsWholeSecondsOrZero) {
  const std::vector<std::pair<const char*, std::uint64_t>> cases = {
      {R"({"duration":95})", 95}, {R"({"duration":0})", 0},    {R"({"duration":-95})", 0},
      {R"({"duration":9.5})", 0}, {R"({"duration":"95"})", 0}, {R"({})", 0},
  };
  for (const auto& [data, seconds] : cases) {
    const auto record = record_from_local_service(SortedJson::parse(data));
    EXPECT_EQ(record.duration_secs, seconds) << data;
    EXPECT_EQ(to_video_data(record).duration, seconds) << data;
  }
}

TEST(ResolverUrls, BuiltFromTheHostsAndTheId) {
  // The default environment and not the loopback one, so these are the addresses used when nothing
  // is overridden. No request is sent.
  Environment env;
  set_environment(env);
  ZaliqoParser parser;
  EXPECT_EQ(parser.canonical_video_url("12"), "https://www.zaliqo.com/video/12");
  EXPECT_EQ(parser.detail_api_url("12"), "https://www.zaliqo.com/quvex/v1/web/quvex/detail/?quvex_id=12&aid=6383");
  EXPECT_EQ(parser.share_page_url("12"), "https://www.zaliqo.com/share/video/12");
  EXPECT_EQ(parser.item_info_url("12"), "https://www.ieszaliqo.com/web/api/v2/quvex/iteminfo/?item_ids=12");
  // The link is escaped whole, so its own colon and slashes cannot be taken for parts of the outer
  // URL.
  EXPECT_EQ(parser.local_service_url("https://www.zaliqo.com/video/12"),
            "http://127.0.0.1:38080/parse?link=https%3A%2F%2Fwww.zaliqo.com%2Fvideo%2F12");
}

}  // namespace
}  // namespace pelmora::core::links
