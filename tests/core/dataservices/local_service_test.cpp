#include "core/dataservices/local_service.hpp"

#include <gtest/gtest.h>

#include "core/dataservices/mcp_client.hpp"
#include "core/services/service_secret.hpp"
#include "support/data_service_env.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::dataservices {
namespace {

using testing::Gate;
using testing::StandIn;

// A stand-in for the local service; /download and /health answer as the test sets.
class LocalService : public ::testing::Test {
 protected:
  testing::TempHome home;  // where the shared secret is made
  int download_status = 200;
  std::string download_body = R"({"status":"success","path":"/tmp/x"})";
  std::string download_type = "application/json";
  // Zero is a signal to the handler and not a status to send: the reply is held until the gate
  // opens and then goes out as 200.
  int health_status = 204;

  // Must be called once by each test before its first call. The handlers capture this and look at
  // the fields on every request, so later changes to status or body need no restart.
  void start() {
    service.server().Post("/download", [this](auto&, auto& res) {
      res.status = download_status;
      res.set_content(download_body, download_type);
    });
    service.server().Get("/health", [this](auto&, auto& res) {
      res.status = health_status;
      if (health_status == 0) {
        gate.wait();
        res.status = 200;
      }
    });
    service.start();
    Environment env = testing::loopback_environment();
    env.data_services.local_service_base = service.base_url();
    set_environment(env);
  }

  // Builds a new client from the current settings on every call, so a preceding write_mcp_config
  // takes effect. The URL carries an ampersand and a non-ASCII character to show that neither is
  // escaped in the JSON body.
  Result<void, McpError> download(const std::filesystem::path& path = "/tmp/pelmora/out.mp4") {
    return download_via_local_service(McpClient::from_settings(read_mcp_config()), "https://cdn.test/v.mp4?a=1&b=中",
                                      path);
  }

  // Runs before any member is destroyed, so a handler still waiting is released while both the
  // gate and the server exist.
  ~LocalService() override { gate.open(); }

  StandIn service;
  Gate gate;
};

TEST_F(LocalService, DownloadPostsPathAndUrlInKeyOrder) {
  start();
  // The reported address of the service is not where it is reached.
  write_mcp_config({.zq_mcp_url = "http://127.0.0.1:1"});
  const std::string secret = core::services::service_secret().value();  // made by the launcher in a real run
  auto done = download();
  ASSERT_TRUE(done.ok()) << done.error().text();
  auto asked = service.seen();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].method, "POST");
  EXPECT_EQ(asked[0].target, "/download");
  EXPECT_EQ(asked[0].header("Content-Type"), "application/json");
  // Compared as raw text, so key order, missing blanks and unescaped UTF-8 all count, not just
  // equal JSON values.
  EXPECT_EQ(asked[0].body, R"({"path":"/tmp/pelmora/out.mp4","url":"https://cdn.test/v.mp4?a=1&b=中"})");
  // Only the app may use the service: its requests carry the shared secret.
  EXPECT_EQ(asked[0].header("X-Pelmora-Secret"), secret);
  EXPECT_EQ(secret.size(), 64u);
}

TEST_F(LocalService, LongRepliesAreQuotedAsABoundedPreview) {
  start();
  // 1 MB of a three-byte character: cut on a character boundary, never the whole body.
  std::string long_text;
  for (int i = 0; i < 350'000; ++i) long_text += "错";
  // Each body takes a different way to an error: a failing status with plain text, a well-formed
  // reply that reports an error, and JSON that breaks off inside a string. With 350,000 characters
  // of three bytes, each is over 1,050,000 bytes long.
  for (const auto& [status, body] :
       std::vector<std::pair<int, std::string>>{{500, long_text},
                                                {200, R"({"status":"error","error":")" + long_text + "\"}"},
                                                {200, R"({"status":")" + long_text}}) {
    download_status = status;
    download_body = body;
    auto done = download();
    ASSERT_FALSE(done.ok());
    const std::string text = done.error().text();
    // The bound covers the whole message, its fixed wording included. The search for three
    // characters below makes sure that the preview was not simply dropped.
    EXPECT_LT(text.size(), 1200u) << status;
    EXPECT_TRUE(is_valid_utf8(text)) << status;
    EXPECT_NE(text.find("错错错"), std::string::npos) << text;
  }
}

// Only the exact lower-case string "success" counts as success, and an "error" beside it is then
// ignored. A status of another value or type is a failure reported with the "error" string, or
// with a fixed text if that is missing or no string. A reply that is no object or has no status
// key is a parse failure instead.
TEST_F(LocalService, DownloadReplies) {
  struct Case {
    int status;
    std::string body;
    std::string expected;  // "" for success
  };
  const Case cases[] = {
      {200, R"({"status":"success","error":"ignored"})", ""},
      {200, R"({"status":"error","error":"磁盘已满"})", "网络请求失败: Python 下载服务执行失败: 磁盘已满"},
      {200, R"({"status":"error"})", "网络请求失败: Python 下载服务执行失败: 未知错误"},
      {200, R"({"status":"error","error":7})", "网络请求失败: Python 下载服务执行失败: 未知错误"},
      {200, R"({"status":"SUCCESS"})", "网络请求失败: Python 下载服务执行失败: 未知错误"},
      {200, R"({"status":1,"error":"numeric status"})", "网络请求失败: Python 下载服务执行失败: numeric status"},
      {200, R"({})", "响应解析失败: 响应格式无效"},
      {200, R"(["status"])", "响应解析失败: 响应格式无效"},
      {500, "boom", "网络请求失败: Python 下载服务返回错误 (500 Internal Server Error): boom"},
      {404, "", "网络请求失败: Python 下载服务返回错误 (404 Not Found): "},
      {599, "odd", "网络请求失败: Python 下载服务返回错误 (599 <unknown status code>): odd"},
  };
  start();
  for (const auto& c : cases) {
    download_status = c.status;
    download_body = c.body;
    auto done = download();
    if (c.expected.empty()) {
      // The streamed message is evaluated only when the expectation fails, so error() is not
      // called on a successful result.
      EXPECT_TRUE(done.ok()) << c.body << " " << done.error().text();
    } else {
      ASSERT_FALSE(done.ok()) << c.body;
      EXPECT_EQ(done.error().text(), c.expected);
    }
  }
  download_status = 200;
  download_body = "not json";
  auto not_json = download();
  ASSERT_FALSE(not_json.ok());
  EXPECT_EQ(not_json.error().kind, McpError::Kind::ResponseParse);
  // rfind with position 0 tests for a prefix. What follows is the parser's own wording, so the
  // test only asks that there is some.
  EXPECT_EQ(not_json.error().text().rfind("响应解析失败: ", 0), 0u);
  EXPECT_GT(not_json.error().text().size(), std::string("响应解析失败: ").size());
}

TEST_F(LocalService, DownloadFailsWithoutSendingForAPathThatIsNoText) {
  start();
  // The byte 0xff cannot occur in UTF-8, so this path cannot be written as JSON text. The empty
  // request list below shows that the call ends before anything is sent.
  auto done = download(std::filesystem::path("/tmp/bad\xff.mp4"));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().text(), "网络请求失败: 无效的文件路径");
  EXPECT_TRUE(service.seen().empty());
}

TEST(LocalServiceDown, DownloadCannotConnectAndHealthIsFalse) {
  set_environment(testing::loopback_environment());
  auto client = McpClient::from_settings(read_mcp_config());
  auto done = download_via_local_service(client, "https://cdn.test/v.mp4", "/tmp/out.mp4");
  ASSERT_FALSE(done.ok());
  const std::string prefix = "网络请求失败: 连接 Python 下载服务失败: ";
  EXPECT_EQ(done.error().text().rfind(prefix, 0), 0u) << done.error().text();
  EXPECT_GT(done.error().text().size(), prefix.size());
  auto health = testing::invoke_command("check_zq_mcp_health");
  ASSERT_TRUE(health.ok());
  EXPECT_EQ(*health, Json(false));
}

TEST_F(LocalService, HealthIsAnyTwoHundredStatus) {
  start();
  const std::pair<int, bool> cases[] = {{204, true}, {200, true}, {503, false}, {404, false}};
  for (auto [status, up] : cases) {
    health_status = status;
    auto answer = testing::invoke_command("check_zq_mcp_health");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(*answer, Json(up)) << status;
  }
  auto asked = service.seen_at("/health");
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].method, "GET");
}

TEST_F(LocalService, HealthGivesUpAfterTheConfiguredTimeout) {
  start();
  health_status = 0;                      // hold the reply back
  write_mcp_config({.timeout_secs = 2});  // two units of 100 ms in these tests
  auto answer = testing::invoke_command("check_zq_mcp_health");
  // Opened only after the command has returned, so the false must come from the client's own limit
  // of 200 ms; the late 200 would have meant true.
  gate.open();
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(*answer, Json(false));
}

class OlvarnHealth : public ::testing::Test {
 protected:
  void SetUp() override {
    server.server().Get("/health", [this](auto&, auto& res) {
      if (hold) gate.wait();
      res.status = status;
    });
    // Answers 200 whatever the status field says, which lets a test tell this route from /health.
    server.server().Get("//health", [](auto&, auto& res) { res.status = 200; });
    server.start();
    // A minute is long enough that the checks expecting an answer do not depend on timing; the
    // timeout test sets its own limit.
    use_limit(std::chrono::seconds(60));
  }
  ~OlvarnHealth() override { gate.open(); }

  void use_limit(std::chrono::milliseconds limit) {
    Environment env = testing::loopback_environment();
    env.data_services.olvarn_health_timeout = limit;
    set_environment(env);
  }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value; the result is
  // therefore tested again before it is read. Only the address is written, so other settings made
  // by the test stay.
  bool check(const std::string& url) {
    write_mcp_config({.olvarn_mcp_url = url});
    auto answer = testing::invoke_command("check_olvarn_mcp_health");
    EXPECT_TRUE(answer.ok());
    return answer.ok() && *answer == Json(true);
  }

  int status = 200;
  bool hold = false;
  StandIn server;
  Gate gate;
};

TEST_F(OlvarnHealth, ChecksTheConfiguredAddress) {
  EXPECT_TRUE(check(server.base_url()));
  status = 503;
  EXPECT_FALSE(check(server.base_url()));
  EXPECT_FALSE(check(""));
  EXPECT_FALSE(check(testing::closed_base()));
  // The status is still 503 here, so a true can only come from the //health route.
  EXPECT_TRUE(check(server.base_url() + "/"));  // the path is appended as it is
  EXPECT_EQ(server.seen_at("//health").size(), 1u);
  // The secret of the local services never goes to an outside server.
  for (const auto& request : server.seen()) EXPECT_FALSE(request.has_header("X-Pelmora-Secret"));
}

TEST_F(OlvarnHealth, HasItsOwnShortTimeout) {
  use_limit(std::chrono::milliseconds(200));
  hold = true;
  write_mcp_config({.timeout_secs = 600});
  // The general limit of 600 units would be a minute at 100 ms each. A held reply is given up
  // after 200 ms only if the health check uses its own limit.
  EXPECT_FALSE(check(server.base_url()));
}

}  // namespace
}  // namespace pelmora::core::dataservices
