#include <gtest/gtest.h>

#include "core/dataservices/mcp_client.hpp"
#include "core/dataservices/olvarn_reply.hpp"
#include "support/data_service_env.hpp"
#include "support/stand_in.hpp"

namespace pelmora::core::dataservices {
namespace {

using testing::Gate;
using testing::invoke_command;
using testing::StandIn;

// A stand-in Olvarn server answering /search and /user/videos as the test sets.
class Olvarn : public ::testing::Test {
 protected:
  int status = 200;
  std::string body = R"({"success":true})";
  bool hold = false;

  void SetUp() override {
    // One handler serves all the routes and reads the fields at each request. The //search route
    // is there for an address that ends in a slash.
    auto reply = [this](const httplib::Request&, httplib::Response& res) {
      if (hold) gate.wait();
      res.status = status;
      res.set_content(body, "application/json");
    };
    server.server().Post("/search", reply);
    server.server().Post("/user/videos", reply);
    server.server().Post("//search", reply);
    server.start();
    install_settings(testing::loopback_data_services());
    use_url(server.base_url());
  }
  // Releases a handler that is still held before the gate and the server are destroyed.
  ~Olvarn() override { gate.open(); }

  // Updates the address alone, so a timeout written earlier in the test is kept.
  static void use_url(const std::string& url) { write_mcp_config({.olvarn_mcp_url = url}); }

  ipc::Answer search() {
    return invoke_command("search_zaliqo_videos", {{"keyword", "cat"}, {"count", 10}, {"scrollTimes", 2}});
  }
  ipc::Answer user_videos() { return invoke_command("get_user_videos", {{"userId", "MS4wLj"}}); }

  StandIn server;
  Gate gate;
};

// The bodies are compared as text: keys come out in alphabetical order whatever the order of the
// arguments, scrollTimes becomes scroll_times, quotes are escaped and non-ASCII text is not. A
// count of 0 is sent and not left out.
TEST_F(Olvarn, RequestsArePostsWithBodiesInKeyOrder) {
  ASSERT_TRUE(search().ok());
  ASSERT_TRUE(invoke_command("search_zaliqo_videos", {{"keyword", "猫 \"x\""}, {"count", 0}, {"scrollTimes", 0}}).ok());
  ASSERT_TRUE(user_videos().ok());
  auto asked = server.seen();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].method, "POST");
  EXPECT_EQ(asked[0].target, "/search");
  EXPECT_EQ(asked[0].header("Content-Type"), "application/json");
  EXPECT_EQ(asked[0].body, R"({"count":10,"keyword":"cat","scroll_times":2})");
  EXPECT_EQ(asked[1].body, R"({"count":0,"keyword":"猫 \"x\"","scroll_times":0})");
  EXPECT_EQ(asked[2].target, "/user/videos");
  EXPECT_EQ(asked[2].body, R"({"user_id":"MS4wLj"})");

  // The path is appended without joining slashes, so a base ending in "/" gives //search.
  use_url(server.base_url() + "/");
  ASSERT_TRUE(search().ok());
  EXPECT_EQ(server.seen().back().target, "//search");
}

TEST_F(Olvarn, HugeOrMalformedRepliesGiveShortErrors) {
  // 20 MB is more than any reply may be: refused while it arrives, not held.
  body = R"({"success":true,"videos":[)" + std::string(20 << 20, '[');
  // 20 << 20 is 20971520 bytes against a limit of 16777216, which is 16 << 20. The text is also
  // broken JSON, yet the length is what gets reported.
  auto huge = search();
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error(), "响应解析失败: error decoding response body: reply body longer than 16777216 bytes");

  // A malformed reply within the limit is quoted as a short preview only.
  body = R"({"success":true,"videos":[{"title":")" + std::string(1 << 20, 'x') + "\x01";
  // The title is never closed and ends in a raw control byte, which JSON does not allow inside a
  // string.
  auto malformed = search();
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.error().rfind("响应解析失败: error decoding response body: ", 0), 0u) << malformed.error();
  EXPECT_LT(malformed.error().size(), 1000u);

  // This reply is well formed, so the message is the service's own text. It is shortened too: a
  // megabyte of it must end up under 1000 bytes.
  body = R"({"success":false,"error":")" + std::string(1 << 20, 'e') + "\"}";
  auto refused = user_videos();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().rfind("链接解析失败: eeee", 0), 0u);
  EXPECT_LT(refused.error().size(), 1000u);

  // Nesting too deep for the shared parser is an ordinary decoding error.
  body = R"({"success":true,"videos":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  // The brackets are balanced, so the depth of 100,000 is the only thing wrong with the reply.
  auto deep = search();
  ASSERT_FALSE(deep.ok());
  EXPECT_EQ(deep.error(), "响应解析失败: error decoding response body: JSON nested deeper than 128 levels");
}

// A missing field and a null one get the same default: placeholder texts for title and author, an
// empty address, zero counts, and null for cover and duration. Unknown keys are skipped, and
// "error" is ignored when success is true.
TEST_F(Olvarn, ItemsBecomeRecordsWithDefaults) {
  body = R"({"success":true,"total":120,"error":"ignored","extra":[1],"videos":[
      {"video_url":"https://v/1","title":"t","author":"a","likes":1,"comments":2,"shares":3,
       "cover_url":"https://c/1","duration":15,"unknown":{"x":1}},
      {},
      {"title":null,"likes":null,"cover_url":null}]})";
  auto found = search();
  ASSERT_TRUE(found.ok()) << found.error();
  const std::string empty_item = R"({"video_url":"","title":"未知标题","author":"未知作者","likes":0,"comments":0,)"
                                 R"("shares":0,"cover_url":null,"duration":null})";
  EXPECT_EQ(found->dump(), R"({"videos":[{"video_url":"https://v/1","title":"t","author":"a","likes":1,"comments":2,)"
                           R"("shares":3,"cover_url":"https://c/1","duration":15},)" +
                               empty_item + "," + empty_item + R"(],"total":120})");
  // The same reply gives a bare array here, without the total that the search command returns.
  auto listed = user_videos();
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_TRUE(listed->is_array());
  EXPECT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[1].dump(), empty_item);

  // Videos and total may both be absent from a successful reply; they then count as an empty list
  // and 0.
  body = R"({"success":true})";
  EXPECT_EQ(search()->dump(), R"({"videos":[],"total":0})");
  EXPECT_EQ(user_videos()->dump(), "[]");
}

// The status is judged before the body: 429 and 502 fail even with success true, and 404 with an
// empty body is no decoding error. 299 passes as a success status, so there the flag decides. A
// missing success flag counts as false, and a missing or null error text gives way to a fallback
// that differs between the two commands.
TEST_F(Olvarn, FailuresInTheirOrder) {
  struct Case {
    int status;
    std::string body;
    std::string search_error;
    std::string user_error;  // "" when the same as search_error
  };
  const std::string undecodable = "响应解析失败: error decoding response body: ";
  const Case cases[] = {
      {429, R"({"success":true})", "频率限制", ""},
      {404, "", "网络请求失败: HTTP 错误: 404 Not Found", ""},
      {502, R"({"success":true})", "网络请求失败: HTTP 错误: 502 Bad Gateway", ""},
      {299, R"({"success":false})", "链接解析失败: 搜索失败", "链接解析失败: 获取用户视频失败"},
      {200, R"({"success":false})", "链接解析失败: 搜索失败", "链接解析失败: 获取用户视频失败"},
      {200, R"({"videos":[]})", "链接解析失败: 搜索失败", "链接解析失败: 获取用户视频失败"},
      {200, R"({"success":false,"error":"配额用完"})", "链接解析失败: 配额用完", ""},
      {200, R"({"success":false,"error":null})", "链接解析失败: 搜索失败", "链接解析失败: 获取用户视频失败"},
  };
  for (const auto& c : cases) {
    status = c.status;
    body = c.body;
    auto s = search();
    auto u = user_videos();
    ASSERT_FALSE(s.ok()) << c.body;
    ASSERT_FALSE(u.ok()) << c.body;
    EXPECT_EQ(s.error(), c.search_error);
    EXPECT_EQ(u.error(), c.user_error.empty() ? c.search_error : c.user_error);
  }
}

// No value is converted to fit: the string "12" is no count, and neither are -1 or 1.5. The
// duration 18446744073709551616 is 2^64, one more than an unsigned 64-bit value holds. A null
// success is refused here although a missing one is read as false, and a repeated key is refused
// even when the key is unknown.
TEST_F(Olvarn, RepliesAreDecodedStrictly) {
  const char* bodies[] = {
      "not json",
      "",
      R"([{"success":true}])",
      R"({"success":null})",
      R"({"success":"true"})",
      R"({"success":true,"success":true})",
      R"({"success":true,"videos":[{"likes":1,"likes":2}]})",
      R"({"success":true,"videos":[{"title":"a","x":1,"x":2}]})",
      R"({"success":true,"videos":[{"likes":"12"}]})",
      R"({"success":true,"videos":[{"likes":-1}]})",
      R"({"success":true,"videos":[{"shares":1.5}]})",
      R"({"success":true,"videos":[{"duration":18446744073709551616}]})",
      R"({"success":true,"videos":[{"title":5}]})",
      R"({"success":true,"videos":[1]})",
      R"({"success":true,"videos":{}})",
      R"({"success":true,"total":-3})",
      R"({"success":false,"error":7})",
  };
  for (const char* reply : bodies) {
    body = reply;
    auto s = search();
    ASSERT_FALSE(s.ok()) << reply;
    EXPECT_EQ(s.error().rfind("响应解析失败: error decoding response body: ", 0), 0u) << reply << " -> " << s.error();
  }
  // A duplicate inside a value that is not read still makes the reply malformed JSON.
  body = R"({"success":true,"meta":{"a":1,"a":2}})";
  EXPECT_FALSE(search().ok());
  // Duplicates in separate objects are fine.
  body = R"({"success":true,"videos":[{"likes":1},{"likes":2}]})";
  EXPECT_TRUE(search().ok());
}

TEST_F(Olvarn, TransportFailures) {
  use_url(testing::closed_base());
  auto closed = search();
  ASSERT_FALSE(closed.ok());
  const std::string unavailable = "服务不可用: 无法连接到 Olvarn MCP 服务: ";
  EXPECT_EQ(closed.error().rfind(unavailable, 0), 0u) << closed.error();
  EXPECT_GT(closed.error().size(), unavailable.size());

  // A server that speaks no TLS to an https address: the connection never comes about.
  use_url("https" + server.base_url().substr(4));
  auto no_tls = search();
  ASSERT_FALSE(no_tls.ok());
  EXPECT_EQ(no_tls.error().rfind(unavailable, 0), 0u) << no_tls.error();

  // An empty address is reported as a network error and not as an unavailable service, which is
  // kept for connections that fail.
  use_url("");
  auto no_url = user_videos();
  ASSERT_FALSE(no_url.ok());
  EXPECT_EQ(no_url.error().rfind("网络请求失败: ", 0), 0u) << no_url.error();

  use_url(server.base_url());
  hold = true;
  write_mcp_config({.timeout_secs = 2});  // two units of 100 ms in these tests
  auto late = search();
  // Opened only after search has returned, so the timeout was reached while the server was still
  // holding the reply.
  gate.open();
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error(), "请求超时");

  // A total limit of zero expires before anything is sent.
  write_mcp_config({.timeout_secs = 0});
  auto zero = user_videos();
  ASSERT_FALSE(zero.ok());
  EXPECT_EQ(zero.error(), "请求超时");
  // The earlier user_videos call had an empty address and never reached this server, so any
  // request listed here would come from the call with the zero limit.
  EXPECT_TRUE(server.seen_at("/user/videos").empty());
}

TEST_F(Olvarn, BadArgumentsAreRefusedBeforeAnyRequest) {
  // In turn: a negative count, a count of 2^32, which is one above the 32-bit range, a missing
  // scrollTimes, and a keyword that is no string.
  const Json cases[] = {
      {{"keyword", "cat"}, {"count", -1}, {"scrollTimes", 2}},
      {{"keyword", "cat"}, {"count", 4294967296}, {"scrollTimes", 2}},
      {{"keyword", "cat"}, {"count", 10}},
      {{"keyword", 5}, {"count", 10}, {"scrollTimes", 2}},
  };
  for (const auto& args : cases) {
    auto answer = invoke_command("search_zaliqo_videos", args);
    ASSERT_FALSE(answer.ok()) << args.dump();
    EXPECT_EQ(answer.error().rfind("invalid args `", 0), 0u) << answer.error();
  }
  EXPECT_FALSE(invoke_command("get_user_videos", {{"userId", 12}}).ok());
  // Covers all the refused calls above, the one with a numeric userId included.
  EXPECT_TRUE(server.seen().empty());
}

}  // namespace
}  // namespace pelmora::core::dataservices
