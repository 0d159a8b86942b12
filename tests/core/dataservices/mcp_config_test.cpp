/*
 * Exercises the in-memory service settings through the commands and through read_mcp_config and
 * write_mcp_config, then checks the client limits derived from them and the JSON and error texts
 * built on the same types. The settings are shared by the whole process, and an update merges the
 * given values into them. Tests that compare with kDefaults neither set nor restore the defaults,
 * so they need to start with untouched settings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/dataservices/mcp_client.hpp"
#include "core/links/data_service_settings.hpp"
#include "ipc/records/link_records.hpp"
#include "support/data_service_env.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"

namespace pelmora::core::dataservices {
namespace {

using testing::invoke_command;

// The exact output text, with key order and no blanks, so a change to a default or to the order of
// the fields shows up in several tests.
const char* kDefaults = R"({"zq_mcp_url":"http://127.0.0.1:3000","olvarn_mcp_url":"http://127.0.0.1:3001",)"
                        R"("request_interval_ms":1000,"max_retries":3,"timeout_secs":30})";

// On a failed command the empty string is returned, so the caller's comparison fails as well
// instead of reading a missing value.
std::string config_text() {
  auto answer = invoke_command("get_mcp_config");
  EXPECT_TRUE(answer.ok());
  return answer.ok() ? answer->dump() : "";
}

TEST(McpConfig, StartsWithTheDefaultsInKeyOrder) { EXPECT_EQ(config_text(), kDefaults); }

// A missing argument and an explicit null mean the same: keep the current value. Arguments use
// camel case, while the settings are printed in snake case.
TEST(McpConfig, UpdateWithNothingOrNullsChangesNothing) {
  auto none = invoke_command("update_mcp_config");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_TRUE(none->is_null());
  auto nulls = invoke_command("update_mcp_config", Json::parse(R"({"zqMcpUrl":null,"olvarnMcpUrl":null,
      "requestIntervalMs":null,"maxRetries":null,"timeoutSecs":null})"));
  ASSERT_TRUE(nulls.ok()) << nulls.error();
  EXPECT_EQ(config_text(), kDefaults);
}

TEST(McpConfig, UpdateReplacesOnlyTheGivenValues) {
  ASSERT_TRUE(invoke_command("update_mcp_config", {{"timeoutSecs", 5}}).ok());
  auto settings = read_mcp_config();
  EXPECT_EQ(settings.timeout_secs, 5u);
  EXPECT_EQ(settings.max_retries, 3u);
  EXPECT_EQ(settings.request_interval_ms, 1000u);
  EXPECT_EQ(settings.zq_mcp_url, "http://127.0.0.1:3000");
  // The next operation's client carries the new limit.
  EXPECT_EQ(McpClient::from_settings(settings).limits().total, std::chrono::milliseconds(5000));

  // Values are kept as given, without range or form checks.
  ASSERT_TRUE(invoke_command("update_mcp_config", Json::parse(R"({"zqMcpUrl":"","olvarnMcpUrl":"not a url/",
      "requestIntervalMs":0,"maxRetries":4294967295,"timeoutSecs":0})"))
                  .ok());
  EXPECT_EQ(config_text(), R"({"zq_mcp_url":"","olvarn_mcp_url":"not a url/","request_interval_ms":0,)"
                           R"("max_retries":4294967295,"timeout_secs":0})");
}

// Several cases put valid arguments beside the bad one, such as timeoutSecs 9 with maxRetries -1.
// The unchanged defaults afterwards show that nothing is stored until every argument has been
// accepted.
TEST(McpConfig, OneBadArgumentRejectsTheCallAndChangesNothing) {
  struct Case {
    const char* args;
    const char* key;
  };
  const Case cases[] = {
      {R"({"zqMcpUrl":"http://x","maxRetries":-1,"timeoutSecs":9})", "maxRetries"},
      {R"({"zqMcpUrl":"http://x","maxRetries":4294967296})", "maxRetries"},
      {R"({"olvarnMcpUrl":"http://x","requestIntervalMs":1.5})", "requestIntervalMs"},
      {R"({"timeoutSecs":"5"})", "timeoutSecs"},
      {R"({"requestIntervalMs":7,"zqMcpUrl":3})", "zqMcpUrl"},
  };
  for (const auto& c : cases) {
    auto answer = invoke_command("update_mcp_config", Json::parse(c.args));
    ASSERT_FALSE(answer.ok()) << c.args;
    EXPECT_EQ(answer.error().rfind(std::string("invalid args `") + c.key + "` for command `update_mcp_config`: ", 0),
              0u)
        << answer.error();
    EXPECT_EQ(config_text(), kDefaults) << c.args;
  }
}

// One thread switches between two complete sets of values while another keeps reading. A mixed
// snapshot, such as timeout 7 with 3 retries, counts as torn. The address is told apart by its
// last digit, 1 or 9.
TEST(McpConfig, ReadersSeeAllOldOrAllNewValues) {
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      auto s = read_mcp_config();
      const bool old_values = s.timeout_secs == 30 && s.max_retries == 3 && s.olvarn_mcp_url.back() == '1';
      const bool new_values = s.timeout_secs == 7 && s.max_retries == 9 && s.olvarn_mcp_url.back() == '9';
      if (!old_values && !new_values) ++torn;
    }
  });
  // Even rounds write the new set and odd rounds the old one. The old set equals the defaults, so
  // reads made before the first write match too, and the last round, 1999, leaves the defaults in
  // place.
  for (int i = 0; i < 2000; ++i) {
    const bool flip = i % 2 == 0;
    McpSettingsUpdate update;
    update.timeout_secs = flip ? 7 : 30;
    update.max_retries = flip ? 9 : 3;
    update.olvarn_mcp_url = flip ? "http://127.0.0.1:3009" : "http://127.0.0.1:3001";
    write_mcp_config(update);
  }
  // Has to come before join, because the reader loops until it sees the flag.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

// The temporary home outlives both runs of the program, so the second starts under the same
// conditions as the first and still prints the defaults.
TEST(McpConfig, LivesInMemoryOnly) {
  testing::TempHome home;
  auto updated =
      testing::invoke_pelmora("update_mcp_config", R"({"maxRetries":0,"olvarnMcpUrl":"http://127.0.0.1:9"})");
  ASSERT_TRUE(updated.success()) << updated.err;
  EXPECT_EQ(updated.out, "null\n");
  // The next start begins with the defaults again.
  auto read = testing::invoke_pelmora("get_mcp_config");
  ASSERT_TRUE(read.success()) << read.err;
  EXPECT_EQ(read.out, std::string(kDefaults) + "\n");
}

TEST(McpClientLimits, BuiltFromTheSettings) {
  install_settings(links::DataServiceSettings{});  // real units: one second per unit
  EXPECT_EQ(McpClient().limits().total, std::chrono::seconds(30));
  EXPECT_EQ(McpClient().limits().connect, std::chrono::seconds(10));
  McpSettings settings;
  settings.timeout_secs = 5;
  EXPECT_EQ(McpClient::from_settings(settings).limits().total, std::chrono::seconds(5));
  // Too large to express: the client falls back to no limits at all.
  settings.timeout_secs = UINT64_MAX;
  // UINT64_MAX seconds do not fit a signed 64-bit count of milliseconds. The connect limit goes as
  // well, although it does not come from timeout_secs.
  auto fallback = McpClient::from_settings(settings).limits();
  EXPECT_FALSE(fallback.total.has_value());
  EXPECT_FALSE(fallback.connect.has_value());
}

// Rate limit and timeout carry no detail; the others put it after a fixed prefix, which other
// tests compare literally.
TEST(McpError, Texts) {
  EXPECT_EQ(McpError::network("x").text(), "网络请求失败: x");
  EXPECT_EQ(McpError::parse_failed("x").text(), "链接解析失败: x");
  EXPECT_EQ(McpError::service_unavailable("x").text(), "服务不可用: x");
  EXPECT_EQ(McpError::rate_limited().text(), "频率限制");
  EXPECT_EQ(McpError::invalid_link("x").text(), "链接无效: x");
  EXPECT_EQ(McpError::timeout().text(), "请求超时");
  EXPECT_EQ(McpError::response_parse("x").text(), "响应解析失败: x");
}

TEST(OlvarnVideoData, WritesAllEightKeysInOrder) {
  OlvarnVideoData empty;
  EXPECT_EQ(
      dump_json(ipc::to_json(empty)),
      R"({"video_url":"","title":"","author":"","likes":0,"comments":0,"shares":0,"cover_url":null,"duration":null})");
  // The values are given by position, so the order of the struct's fields matters here. The share
  // count is 2^64 - 1, which would be altered by a signed or floating-point step, and a duration
  // of 0 must stay distinct from null.
  OlvarnVideoData full{"u", "t", "a", 1, 2, 18446744073709551615ull, "c", 0};
  EXPECT_EQ(dump_json(ipc::to_json(std::vector<OlvarnVideoData>{full})),
            R"([{"video_url":"u","title":"t","author":"a","likes":1,"comments":2,"shares":18446744073709551615,)"
            R"("cover_url":"c","duration":0}])");
}

}  // namespace
}  // namespace pelmora::core::dataservices
