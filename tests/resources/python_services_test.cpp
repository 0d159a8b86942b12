#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "core/services/service_secret.hpp"
#include "support/local_services.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_connection.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"
#include "utils/json/json.hpp"
#include "utils/net/http_client.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LocalServices;
using testing::LoopbackServer;
using testing::RawConnection;
using testing::TempHome;

// A request as the application sends it: with the shared secret.
http::Response call(const std::string& method, const std::string& url, std::optional<std::string> body = {},
                    http::Headers headers = {}) {
  http::Request r;
  r.method = method;
  r.url = url;
  r.body = std::move(body);
  r.headers = {{"Content-Type", "application/json"}};
  core::services::add_service_secret(r.headers);
  for (auto& header : headers) r.headers.push_back(std::move(header));
  r.timeout = 60s;
  auto reply = http::perform(r);
  if (!reply) throw std::runtime_error(url + ": " + reply.error().message);
  return *reply;
}

SortedJson download(const fs::path& path, const std::string& url) {
  SortedJson body = {{"path", path.string()}, {"url", url}};
  auto reply = call("POST", "http://127.0.0.1:38080/download", body.dump());
  EXPECT_EQ(reply.status, 200) << reply.body;
  return SortedJson::parse(reply.body);
}

// The platform's two item endpoints, on loopback.
struct PlatformStandIn {
  LoopbackServer server;
  std::string detail_reply = "{}";
  std::string item_info_reply = "{}";
  std::string seen_cookie;

  PlatformStandIn() {
    server.server().Get("/quvex/v1/web/quvex/detail/", [this](const httplib::Request& req, httplib::Response& res) {
      seen_cookie = req.get_header_value("Cookie");
      res.set_content(
          req.get_param_value("quvex_id") == "7001" && req.get_param_value("aid") == "6383" ? detail_reply : "{}",
          "application/json");
    });
    server.server().Get("/web/api/v2/quvex/iteminfo/", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_param_value("item_ids") == "7001" ? item_info_reply : "{}", "application/json");
    });
    server.server().Get("/clip.bin", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'v'), "application/octet-stream");
    });
    // Promises 100 bytes, sends 10 and hangs up.
    server.server().Get("/cut-short", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(100, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
        sink.write("0123456789", 10);
        return false;
      });
    });
    server.server().Get(
        "/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
    server.start();
    ::setenv("ZALIQO_WEB_BASE", server.base_url().c_str(), 1);
    ::setenv("ZALIQO_IES_BASE", server.base_url().c_str(), 1);
  }
};

SortedJson parse_link(const std::string& video_url) {
  auto reply = call("GET", "http://127.0.0.1:38080/parse?link=" + http::url_encode(video_url));
  return SortedJson::parse(reply.body);
}

TEST(LinkService, ParsesThroughThePlatformEndpointsAndDownloadsOverHttpOnly) {
  TempHome home;
  PlatformStandIn platform;
  platform.detail_reply = R"({"quvex_detail":{"desc":"标题","author":{"nickname":"作者"},
      "video":{"play_addr":{"url_list":["https://cdn.example/playwm/1"]},"cover":{"url_list":["https://c/1.jpg"]},
               "duration":95999},
      "statistics":{"digg_count":5,"comment_count":-1,"share_count":2}}})";
  LocalServices services;

  EXPECT_EQ(call("GET", "http://127.0.0.1:38080/health").status, 200);

  auto parsed = parse_link("https://www.example-platform.test/video/7001");
  EXPECT_EQ(parsed["status"], "success") << parsed.dump() << services.output();
  EXPECT_EQ(parsed["data"], SortedJson::parse(R"({"title":"标题","download_url":"https://cdn.example/play/1",
      "cover":"https://c/1.jpg","author":"作者","video_id":"7001","likes":5,"comments":0,"shares":2,"duration":95})"));
  EXPECT_EQ(platform.seen_cookie.rfind("ttwid=3", 0), 0u) << platform.seen_cookie;

  // No detail: the item-info endpoint answers.
  platform.detail_reply = R"({"quvex_detail":null})";
  platform.item_info_reply = R"({"item_list":[{"desc":"second"}]})";
  auto fallback = parse_link("https://www.example-platform.test/video/7001");
  EXPECT_EQ(fallback["status"], "success");
  EXPECT_EQ(fallback["data"]["title"], "second");
  EXPECT_EQ(fallback["data"]["author"], "未知");
  EXPECT_EQ(fallback["data"]["duration"], 0);

  platform.item_info_reply = R"({"item_list":[]})";
  auto failed = parse_link("https://www.example-platform.test/video/7001");
  EXPECT_EQ(failed["status"], "error");
  EXPECT_TRUE(failed["error"].is_string());
  EXPECT_EQ(parse_link("https://www.example-platform.test/user/abc")["status"], "error");

  fs::path target = home.dir() / "new" / "folder" / "video.mp4";
  EXPECT_EQ(download(target, platform.server.base_url() + "/clip.bin")["status"], "success");
  EXPECT_EQ(testing::read_file(target), std::string(100000, 'v'));

  for (const std::string& url : {std::string("file:///etc/hostname"), platform.server.base_url() + "/to-file",
                                 platform.server.base_url() + "/missing", platform.server.base_url() + "/cut-short",
                                 std::string("http://127.0.0.1:no-port/clip.bin")}) {
    fs::path refused = home.dir() / "refused.mp4";
    auto reply = download(refused, url);
    EXPECT_EQ(reply["status"], "error") << url;
    EXPECT_TRUE(reply["error"].is_string()) << url;
    EXPECT_FALSE(fs::exists(refused)) << url;
  }
  // Failed downloads leave no partial file behind.
  for (const auto& entry : fs::directory_iterator(home.dir()))
    EXPECT_NE(entry.path().filename().string().rfind(".download-", 0), 0u) << entry.path();
}

std::string status_line(const std::string& reply) { return reply.substr(0, reply.find("\r\n")); }

std::size_t thread_count(std::uint32_t pid) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(BothServices, RefuseEveryRequestThatIsNotTheApplications) {
  TempHome home;
  LocalServices services;
  const fs::path planted = home.dir() / "autostart" / "planted.desktop";
  SortedJson download_body = {{"path", planted.string()}, {"url", "http://127.0.0.1:1/x"}};
  const std::string secret = *core::services::service_secret();

  struct Case {
    const char* what;
    http::Headers headers;
    bool with_secret;
  };
  const Case cases[] = {
      {"no secret", {}, false},
      {"a wrong secret", {{"X-Pelmora-Secret", std::string(64, '0')}}, false},
      {"a web page's simple request", {{"Origin", "https://evil.example"}, {"Content-Type", "text/plain"}}, true},
      {"an opaque origin", {{"Origin", "null"}}, true},
      {"another host name", {{"Host", "evil.example:38080"}}, true},
      {"another port", {{"Host", "127.0.0.1:80"}}, true},
  };
  for (const auto& c : cases) {
    for (const auto& [method, url] :
         std::vector<std::pair<std::string, std::string>>{{"GET", "http://127.0.0.1:38080/health"},
                                                          {"POST", "http://127.0.0.1:38080/download"},
                                                          {"POST", "http://127.0.0.1:38081/transcribe"}}) {
      http::Request r;
      r.method = method;
      r.url = url;
      if (method == "POST") r.body = download_body.dump();
      if (c.with_secret) r.headers.emplace_back("X-Pelmora-Secret", secret);
      for (const auto& header : c.headers) r.headers.push_back(header);
      r.timeout = 10s;
      auto reply = http::perform(r);
      ASSERT_TRUE(reply.ok()) << c.what << " " << url << ": " << reply.error().message;
      EXPECT_EQ(reply->status, 403) << c.what << " " << url << ": " << reply->body;
    }
  }
  EXPECT_FALSE(fs::exists(planted.parent_path()));

  // The application's own requests pass, under either loopback name.
  EXPECT_EQ(call("GET", "http://127.0.0.1:38080/health").status, 200);
  EXPECT_EQ(call("GET", "http://127.0.0.1:38080/health", {}, {{"Host", "localhost:38080"}}).status, 200);
  EXPECT_EQ(call("GET", "http://127.0.0.1:38081/").status, 404);
  // ...and so do those of a later run of the application, which reads the same secret.
  auto later_run = testing::invoke_pelmora("check_zq_mcp_health");
  EXPECT_EQ(later_run.out, "true\n") << later_run.err;

  // A relative path would land among the application's own resources.
  SortedJson relative = {{"path", "zq-mcp/asr_gpu_server.py"}, {"url", "http://127.0.0.1:1/x"}};
  auto refused = call("POST", "http://127.0.0.1:38080/download", relative.dump());
  EXPECT_EQ(refused.status, 400);
  EXPECT_NE(refused.body.find("绝对路径"), std::string::npos) << refused.body;
}

TEST(BothServices, BoundRequestBodiesAndConnections) {
  TempHome home;
  LocalServices services;
  const std::string secret = *core::services::service_secret();
  for (int port : {38080, 38081}) {
    const std::string head = std::string(port == 38080 ? "POST /download" : "POST /transcribe") +
                             " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                             "\r\nX-Pelmora-Secret: " + secret + "\r\n";
    // A negative length used to hold a thread until the client left; a huge one was allocated up front.
    for (const auto& [length, status] :
         std::vector<std::pair<std::string, std::string>>{{"-1", "400"}, {"abc", "400"}, {"1073741824", "413"}}) {
      RawConnection connection(port);
      ASSERT_TRUE(connection.connected());
      connection.send(head + "Content-Length: " + length + "\r\n\r\n");
      std::string reply = connection.receive();  // answered without the client leaving
      EXPECT_NE(status_line(reply).find(status), std::string::npos) << port << " " << length << ": " << reply;
    }
  }

  // 200 clients that never finish their requests hold a bounded number of threads,
  // and the application's requests are answered meanwhile.
  const std::uint32_t pid = services.pids().api_server;
  const std::size_t idle_threads = thread_count(pid);
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < 200; ++i) {
    stalled.push_back(std::make_unique<RawConnection>(38080));
    stalled.back()->send("POST /download HTTP/1.1\r\nHost: 127.0.0.1:38080\r\n");
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(thread_count(pid), idle_threads + 64 + 16) << "threads for 200 stalled clients";
  EXPECT_EQ(call("GET", "http://127.0.0.1:38080/health").status, 200);
}

// A connection takes one of the 16 slots only once its head is in and carries the
// secret: idle and foreign clients cannot keep the application out, and idle ones
// are closed once their few seconds for the head are over.
TEST(BothServices, IdleOrForeignClientsHoldNoSlot) {
  TempHome home;
  LocalServices services;
  for (int port : {38080, 38081}) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    std::vector<std::unique_ptr<RawConnection>> idle;
    std::vector<std::unique_ptr<RawConnection>> foreign;
    for (int i = 0; i < 16; ++i) {
      idle.push_back(std::make_unique<RawConnection>(port));
      ASSERT_TRUE(idle.back()->connected());
      foreign.push_back(std::make_unique<RawConnection>(port));
      foreign.back()->send("POST /x HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 10\r\n\r\n");
    }
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(call("GET", "http://" + host + (port == 38080 ? "/health" : "/")).status, port == 38080 ? 200 : 404)
          << port;
    for (auto& client : foreign) EXPECT_EQ(status_line(client->receive()), "HTTP/1.0 403 Forbidden") << port;
    // Each idle client is closed by the service: an end of stream, not our receive limit.
    for (auto& client : idle) {
      EXPECT_EQ(client->receive(), "") << port;
      ASSERT_TRUE(client->closed_by_server()) << port;
    }
  }
}

// Anyone on the machine can open connections to the services: those that are not
// the application's leave short lines, at most ten a second per service, and never
// a traceback, whether they stall, send garbage, hang up or lack the secret.
TEST(BothServices, ForeignConnectionsCannotFillTheLog) {
  TempHome home;
  LocalServices services;
  const std::size_t before = services.output().size();
  const auto started = std::chrono::steady_clock::now();
  for (int port : {38080, 38081}) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (int i = 0; i < 25; ++i) {
      for (const std::string& sent : {"POST /transcribe HTTP/1.1\r\n" + host,        // stalls in its head
                                      "GET /health HTTP/1.1\r\n" + host + "\r\n",    // no secret
                                      std::string("\x16\x03\x01 not http\r\n\r\n"),  // garbage
                                      "GET /health HTTP/1.1\r\n" + host}) {          // hangs up halfway
        clients.push_back(std::make_unique<RawConnection>(port));
        clients.back()->send(sent);
      }
      clients.back()->close();
    }
    // Each ends from the service's side: answered, refused, or cut at its deadline.
    for (auto& client : clients) client->receive();
  }
  EXPECT_EQ(call("GET", "http://127.0.0.1:38080/health").status, 200);  // both serve the application meanwhile
  EXPECT_EQ(call("GET", "http://127.0.0.1:38081/").status, 404);
  // The lines past each second's ten are counted in one line once that second is over.
  ASSERT_TRUE(services.wait_for_output("more lines about refused requests were dropped")) << services.output();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  const std::string added = services.output().substr(before);
  const std::size_t lines = static_cast<std::size_t>(std::count(added.begin(), added.end(), '\n'));
  // Per service and second: ten lines and one count of the dropped ones.
  EXPECT_LE(lines, 2 * (static_cast<std::size_t>(seconds.count()) + 2) * 11) << added;
  EXPECT_EQ(added.find("Traceback"), std::string::npos) << added;
}

// Nesting that would exhaust the parser's recursion is a bad request, answered as one.
TEST(BothServices, DeeplyNestedJsonIsABadRequest) {
  TempHome home;
  LocalServices services;
  const std::string deep = std::string(20000, '[') + std::string(20000, ']');
  for (const char* url : {"http://127.0.0.1:38080/download", "http://127.0.0.1:38081/transcribe"}) {
    auto reply = call("POST", url, deep);
    EXPECT_EQ(reply.status, 400) << url << ": " << reply.body;
    EXPECT_NE(reply.body.find("nested"), std::string::npos) << url << ": " << reply.body;
  }
  EXPECT_EQ(call("GET", "http://127.0.0.1:38080/health").status, 200);
}

}  // namespace
}  // namespace pelmora
