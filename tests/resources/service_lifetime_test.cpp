// The services end with the app: once the pipe on their standard input closes
// (however the app ended) or on SIGTERM. A download whose client left, or that
// is under way when the service ends, stops and leaves no file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "core/services/service_secret.hpp"
#include "core/services/sidecar_manager.hpp"
#include "support/eventually.hpp"
#include "support/local_services.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_connection.hpp"
#include "support/service_ports.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "support/tree_paths.hpp"
#include "utils/json/json.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LocalServices;
using testing::LoopbackServer;
using testing::TempHome;

bool answers(int port) {
  http::Request r;
  r.url = "http://127.0.0.1:" + std::to_string(port) + "/health";
  core::services::add_service_secret(r.headers);
  r.timeout = 2s;
  return http::perform(r).ok();
}

bool waited_for(const std::function<bool()>& done) { return testing::eventually(done, testing::kStateDeadline, 20ms); }

TEST(ServiceLifetime, EachServiceEndsWhenTheAppsPipeClosesOrOnSigterm) {
  TempHome home;
  ASSERT_TRUE(core::services::service_secret().ok());  // the services read it at their start
  testing::ServicePortsLock ports;     // the link service has a fixed port
  const std::string scripts = std::string(PELMORA_BUILD_DIR) + "/resources/zq-mcp/";
  struct Case {
    const char* script;
    bool by_pipe;
  } cases[] = {{"zaliqo_api_server.py", true}, {"zaliqo_api_server.py", false},
               {"asr_gpu_server.py", true},    {"asr_gpu_server.py", false}};
  for (const auto& c : cases) {
    const std::string what = std::string(c.script) + (c.by_pipe ? " by its pipe" : " by SIGTERM");
    const bool link_service = std::string(c.script) == "zaliqo_api_server.py";
    const int port = link_service ? 38080 : testing::closed_port();
    auto child = spawn_with_lifeline(ProcessSpec{"/usr/bin/python3",
                                                 {scripts + c.script},
                                                 std::nullopt,
                                                 {{"ASR_GPU_PORT", std::to_string(port)},
                                                  {"PELMORA_END_WITH_STDIN", "1"}}});
    ASSERT_TRUE(child.ok()) << child.error();
    ::close(child->out_fd);
    ::close(child->err_fd);
    ASSERT_TRUE(waited_for([&] { return answers(port); })) << what;
    if (c.by_pipe)
      ::close(child->lifeline_fd);
    else
      ::kill(child->pid, SIGTERM);
    auto end = reap_and_watch(child->pid);
    EXPECT_TRUE(end->wait_for(testing::kStateDeadline)) << what;
    EXPECT_FALSE(answers(port)) << what;
    if (!c.by_pipe) ::close(child->lifeline_fd);
    if (!end->ended()) ::kill(child->pid, SIGKILL);
  }
}

// A video that trickles in (1 KiB every 20 ms) and notes when its reader hangs up.
struct TricklingVideo {
  LoopbackServer server;
  std::atomic<int> requests{0};
  std::promise<void> hung_up;

  TricklingVideo() {
    server.server().Get("/slow.mp4", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content_provider(100 << 20, "video/mp4", [this](size_t, size_t, httplib::DataSink& sink) {
        const std::string piece(1024, 'v');
        if (!sink.is_writable() || !sink.write(piece.data(), piece.size())) {
          hung_up.set_value();
          return false;
        }
        std::this_thread::sleep_for(20ms);
        return true;
      });
    });
    server.start();
  }
  std::string url() const { return server.base_url() + "/slow.mp4"; }
};

// What a download left in `folder`: the target and any temporary file beside it.
std::vector<std::string> left_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  return names;
}

Result<http::Response, http::Error> post_download(const fs::path& target, const std::string& url,
                                                  std::chrono::milliseconds timeout,
                                                  const CancelFlag* cancel = nullptr) {
  http::Request r;
  r.method = "POST";
  r.url = "http://127.0.0.1:38080/download";
  r.headers = {{"Content-Type", "application/json"}};
  core::services::add_service_secret(r.headers);
  r.body = SortedJson{{"path", target.string()}, {"url", url}}.dump();
  r.timeout = timeout;
  r.cancel = cancel;
  return http::perform(r);
}

TEST(ServiceLifetime, ADownloadWhoseClientLeftStopsAndLeavesNoFile) {
  TempHome home;
  TricklingVideo video;
  LocalServices services;
  const fs::path folder = home.dir() / "videos";
  fs::create_directories(folder);

  // The client gives up once the service reads the video, as a cancelled download does.
  CancelFlag gives_up;
  auto answer =
      std::async(std::launch::async, [&] { return post_download(folder / "clip.mp4", video.url(), 0s, &gives_up); });
  const bool reading = waited_for([&] { return video.requests.load() == 1; });
  gives_up.cancel();
  ASSERT_TRUE(reading) << services.output();
  ASSERT_FALSE(answer.get().ok());
  ASSERT_EQ(video.hung_up.get_future().wait_for(testing::kStateDeadline), std::future_status::ready)
      << "the service kept reading the video" << services.output();
  EXPECT_TRUE(services.wait_for_output("download abandoned"));
  EXPECT_TRUE(waited_for([&] { return left_in(folder).empty(); })) << left_in(folder).front();
  EXPECT_EQ(video.requests, 1);
}

// The request as the app sends it, over a raw connection the test hangs up.
std::string raw_download_request(const fs::path& target, const std::string& url) {
  const std::string body = SortedJson{{"path", target.string()}, {"url", url}}.dump();
  http::Headers secret;
  core::services::add_service_secret(secret);
  std::string request = "POST /download HTTP/1.1\r\nHost: 127.0.0.1:38080\r\nContent-Type: application/json\r\n";
  for (const auto& [name, value] : secret) request += name + ": " + value + "\r\n";
  return request + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The app hangs up (a cancelled download closes its connection): the transfer
// stops wherever it stands, while the body comes in or while the source has not
// answered yet, and the service removes what it had written.
TEST(ServiceLifetime, ADownloadWhoseClientHungUpStopsAndLeavesNoFile) {
  TempHome home;
  TricklingVideo video;
  testing::Gate answer_gate;
  std::atomic<int> silent_requests{0};
  video.server.server().Get("/silent.mp4", [&](const httplib::Request&, httplib::Response& res) {
    ++silent_requests;
    answer_gate.wait();  // no status line until the test ends
    res.set_content("late", "video/mp4");
  });
  LocalServices services;
  struct Case {
    const char* what;
    std::string url;
    std::function<bool()> source_reached;
  } cases[] = {
      {"while the body comes in", video.url(), [&] { return video.requests.load() == 1; }},
      {"before the source answers", video.server.base_url() + "/silent.mp4", [&] { return silent_requests.load() == 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = home.dir() / "videos" / c.what;
    fs::create_directories(folder);
    testing::RawConnection client(38080);
    ASSERT_TRUE(client.connected());
    client.send(raw_download_request(folder / "clip.mp4", c.url));
    ASSERT_TRUE(testing::eventually(c.source_reached)) << services.output();
    ASSERT_TRUE(testing::eventually([&] { return !left_in(folder).empty(); }));  // the temporary file
    client.close();
    EXPECT_TRUE(services.wait_for_output("download abandoned: " + c.url)) << services.output();
    EXPECT_TRUE(testing::eventually([&] { return left_in(folder).empty(); })) << left_in(folder).front();
  }
  EXPECT_EQ(video.hung_up.get_future().wait_for(testing::kStateDeadline), std::future_status::ready);
  EXPECT_EQ(video.requests, 1);
  EXPECT_EQ(silent_requests, 1);
  answer_gate.open();
}

TEST(ServiceLifetime, EndingTheServiceRemovesADownloadUnderWay) {
  TempHome home;
  TricklingVideo video;
  LocalServices services;
  const fs::path folder = home.dir() / "videos";
  fs::create_directories(folder);

  auto download = std::async(std::launch::async, [&] { return post_download(folder / "clip.mp4", video.url(), 60s); });
  ASSERT_TRUE(waited_for([&] { return !left_in(folder).empty(); })) << services.output();
  core::services::stop_sidecars();
  EXPECT_FALSE(download.get().ok());
  EXPECT_EQ(video.hung_up.get_future().wait_for(testing::kStateDeadline), std::future_status::ready);
  EXPECT_TRUE(left_in(folder).empty()) << left_in(folder).front();
}

}  // namespace
}  // namespace pelmora
