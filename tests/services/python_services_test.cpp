/*
 * Calls the local Python services over real HTTP and checks the JSON or event stream that comes
 * back. For the link service, PlatformStandIn answers on loopback in the platform's place; it must
 * exist before LocalServices is built, and the test swaps its canned replies between calls. The
 * speech tests post the path of an audio file and read the outcome from the last JSON event of the
 * stream. Two of them start a speech process on a port of their own, ask until it is up, and end
 * it before judging its answers.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/local_services.hpp"
#include "support/loopback_server.hpp"
#include "support/media_clips.hpp"
#include "support/temp_home.hpp"
#include "utils/http_client.hpp"
#include "utils/json.hpp"
#include "utils/process.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LocalServices;
using testing::LoopbackServer;
using testing::TempHome;

// Throws when no HTTP reply was obtained, so callers can use the response without a check. A reply
// that arrived is returned whatever its status; judging that is left to the caller.
http::Response call(const std::string& method, const std::string& url, std::optional<std::string> body = {}) {
  http::Request r;
  r.method = method;
  r.url = url;
  r.body = std::move(body);
  r.headers = {{"Content-Type", "application/json"}};
  r.timeout = 60s;
  auto reply = http::perform(r);
  if (!reply) throw std::runtime_error(url + ": " + reply.error().message);
  return *reply;
}

// Expects status 200 even for a download that must fail, because the service reports the outcome
// in the JSON's "status" field.
SortedJson download(const fs::path& path, const std::string& url) {
  SortedJson body = {{"path", path.string()}, {"url", url}};
  auto reply = call("POST", "http://127.0.0.1:38080/download", body.dump());
  EXPECT_EQ(reply.status, 200) << reply.body;
  return SortedJson::parse(reply.body);
}

// The platform's two item endpoints, on loopback.
struct PlatformStandIn {
  LoopbackServer server;
  // The handlers read these replies at each request, so a test can change them while the server
  // runs. They reach them through `this`, so the object has to stay where it was built.
  std::string detail_reply = "{}";
  std::string item_info_reply = "{}";
  std::string seen_cookie;

  PlatformStandIn() {
    // Only a query with the expected id and aid gets the canned detail. Any other gets an empty
    // object, so a service that builds the query wrongly fails the test instead of passing by
    // luck.
    server.server().Get("/quvex/v1/web/quvex/detail/", [this](const httplib::Request& req, httplib::Response& res) {
      seen_cookie = req.get_header_value("Cookie");
      res.set_content(req.get_param_value("quvex_id") == "7001" && req.get_param_value("aid") == "6383"
                          ? detail_reply
                          : "{}",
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
        // Returning false makes httplib give up the response; true would have it ask for the
        // remaining 90 bytes.
        return false;
      });
    });
    // An http address that leads to a file one: the scheme has to be checked after a redirect too,
    // not just on the address in the request.
    server.server().Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });
    // The routes are registered before the server starts, and the base address is published after.
    // A service inherits the environment as it stands at its own start, so one started earlier
    // would not see these values.
    server.start();
    ::setenv("ZALIQO_WEB_BASE", server.base_url().c_str(), 1);
    ::setenv("ZALIQO_IES_BASE", server.base_url().c_str(), 1);
  }
};

// The link is encoded because it travels as one query parameter; its own reserved characters must
// not be taken for part of the outer address.
SortedJson parse_link(const std::string& video_url) {
  auto reply = call("GET", "http://127.0.0.1:38080/parse?link=" + http::url_encode(video_url));
  return SortedJson::parse(reply.body);
}

TEST(LinkService, ParsesThroughThePlatformEndpointsAndDownloadsOverHttpOnly) {
  TempHome home;
  PlatformStandIn platform;
  platform.detail_reply = R"({"quvex_detail":{"desc":"标题","author":{"nickname":"作者"},
      "video":{"play_addr":{"url_list":["https://cdn.example/playwm/1"]},"cover":{"url_list":["https://c/1.jpg"]}},
      "statistics":{"digg_count":5,"comment_count":-1,"share_count":2}}})";
  LocalServices services;

  EXPECT_EQ(call("GET", "http://127.0.0.1:38080/health").status, 200);

  auto parsed = parse_link("https://www.example-platform.test/video/7001");
  EXPECT_EQ(parsed["status"], "success") << parsed.dump() << services.output();
  // The reply is normalised on the way: "playwm" in the play address becomes "play", and the
  // comment count of -1 becomes 0, while 5 likes and 2 shares pass unchanged.
  EXPECT_EQ(parsed["data"], SortedJson::parse(R"({"title":"标题","download_url":"https://cdn.example/play/1",
      "cover":"https://c/1.jpg","author":"作者","video_id":"7001","likes":5,"comments":0,"shares":2})"));
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // cookie begins with "ttwid=3".
  EXPECT_EQ(platform.seen_cookie.rfind("ttwid=3", 0), 0u) << platform.seen_cookie;

  // No detail: the item-info endpoint answers.
  platform.detail_reply = R"({"quvex_detail":null})";
  platform.item_info_reply = R"({"item_list":[{"desc":"second"}]})";
  auto fallback = parse_link("https://www.example-platform.test/video/7001");
  EXPECT_EQ(fallback["status"], "success");
  EXPECT_EQ(fallback["data"]["title"], "second");
  // The item-info reply holds nothing but a description, so the author falls back to a fixed
  // placeholder.
  EXPECT_EQ(fallback["data"]["author"], "未知");

  // With neither endpoint knowing the item, the parse must end in an error, as must the link
  // below, which names a user and no video.
  platform.item_info_reply = R"({"item_list":[]})";
  auto failed = parse_link("https://www.example-platform.test/video/7001");
  EXPECT_EQ(failed["status"], "error");
  EXPECT_TRUE(failed["error"].is_string());
  EXPECT_EQ(parse_link("https://www.example-platform.test/user/abc")["status"], "error");

  // Neither "new" nor "folder" exists yet, so the service has to create the parents of the target.
  fs::path target = home.dir() / "new" / "folder" / "video.mp4";
  EXPECT_EQ(download(target, platform.server.base_url() + "/clip.bin")["status"], "success");
  EXPECT_EQ(testing::read_file(target), std::string(100000, 'v'));

  // Five ways to fail: a file address, a redirect to one, a path without a route, a body shorter
  // than promised and a port that is not a number. They share one target name, which must be
  // absent after each.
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

// Returns the last JSON event; the closing "data: [DONE]" is passed over since the search wants a
// brace. The prefix "data: " is 6 characters: for an event at 0 whose newline is at 13, the JSON
// is the 7 characters from 6. Without a newline the rest of the stream is taken and the loop ends.
// With no event at all the result is a default-constructed value.
SortedJson last_event(const std::string& stream) {
  SortedJson last;
  std::size_t at = 0;
  while ((at = stream.find("data: {", at)) != std::string::npos) {
    auto end = stream.find('\n', at);
    last = SortedJson::parse(stream.substr(at + 6, end - at - 6));
    at = end;
  }
  return last;
}

TEST(SpeechService, AnswersAnEventStreamAndReportsBadInput) {
  // A missing recogniser fails the test rather than skipping it.
  if (auto problem = testing::pocketsphinx_problem(); !problem.empty()) FAIL() << problem;
  TempHome home;
  LocalServices services;
  // A short tone keeps the recogniser quick; spoken words are left to the end-to-end test.
  fs::path wav = home.dir() / "tone16k.wav";
  auto made = run_process(ProcessSpec{"/usr/bin/ffmpeg",
                                      {"-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=300:duration=1",
                                       "-acodec", "pcm_s16le", "-ar", "16000", "-ac", "1", "-y", wav.string()},
                                      std::nullopt, {}});
  ASSERT_TRUE(made && made->success());

  auto transcribe = [](const fs::path& audio) {
    SortedJson body = {{"audio_path", audio.string()}, {"language", "auto"}, {"num_threads", 2}, {"use_gpu", false}};
    return call("POST", "http://127.0.0.1:38081/transcribe", body.dump());
  };
  auto reply = transcribe(wav);
  ASSERT_EQ(reply.status, 200);
  EXPECT_EQ(reply.header("Content-Type").value_or(""), "text/event-stream");
  EXPECT_NE(reply.body.find("\"progress\""), std::string::npos);
  EXPECT_NE(reply.body.find("data: [DONE]\n"), std::string::npos);
  auto success = last_event(reply.body);
  ASSERT_EQ(success["status"], "success") << reply.body << services.output();
  ASSERT_TRUE(success["text"].is_string());
  // What a recogniser makes of a plain tone is not known beforehand, so the expected text comes
  // from running it directly on the same file.
  EXPECT_EQ(success["text"].get<std::string>(), testing::recognise_directly(wav.string()));
  EXPECT_TRUE(success["duration_ms"].is_number_unsigned());

  auto missing = last_event(transcribe(home.dir() / "absent.wav").body);
  EXPECT_EQ(missing["status"], "error");
  EXPECT_TRUE(missing["error"].is_string());

  testing::make_tone_wav(home.dir() / "tone44k.wav");  // 44.1 kHz: not what the service takes
  auto wrong_rate = last_event(transcribe(home.dir() / "tone44k.wav").body);
  EXPECT_EQ(wrong_rate["status"], "error");
  EXPECT_NE(wrong_rate["error"].get<std::string>().find("16 kHz"), std::string::npos);
}

// Asks a speech service on `port` to transcribe `audio`, retrying while it starts up.
std::optional<http::Response> transcribe_when_up(int port, const fs::path& audio) {
  SortedJson body = {{"audio_path", audio.string()}, {"language", "auto"}, {"num_threads", 1}, {"use_gpu", false}};
  // Only a failed request is retried; an error event counts as an answer. The pauses add up to 10
  // s (400 times 25 ms), besides the time the attempts themselves take.
  for (int i = 0; i < 400; ++i) {
    http::Request r;
    r.method = "POST";
    r.url = "http://127.0.0.1:" + std::to_string(port) + "/transcribe";
    r.body = body.dump();
    r.timeout = 10s;
    if (auto answer = http::perform(r)) return *answer;
    std::this_thread::sleep_for(25ms);
  }
  return std::nullopt;
}

TEST(SpeechService, KeepsAnsweringOnceNobodyReadsItsOutput) {
  // The application ends without stopping its services; they must go on serving
  // the next run although their output pipes have no reader any more.
  TempHome home;
  const int port = testing::closed_port();
  auto child = spawn_child(ProcessSpec{"/usr/bin/python3",
                                       {std::string(PELMORA_BUILD_DIR) + "/resources/zq-mcp/asr_gpu_server.py"},
                                       std::nullopt,
                                       {{"ASR_GPU_PORT", std::to_string(port)}}},
                           true);
  ASSERT_TRUE(child.ok()) << child.error();
  // An absent file is enough, as any answer shows that the service is serving. This first call
  // also waits out the start, so the pipes are closed on a running service.
  auto first = transcribe_when_up(port, home.dir() / "absent.wav");
  ::close(child->out_fd);
  ::close(child->err_fd);
  // From here a write by the service to its output fails with a broken pipe, which must not cost
  // the client its answer.
  auto second = transcribe_when_up(port, home.dir() / "absent.wav");
  ::kill(child->pid, SIGTERM);
  wait_child(child->pid);
  // Asserted only after the child is ended and reaped: a failed ASSERT leaves the test at once and
  // would leave the process running.
  ASSERT_TRUE(first);
  ASSERT_TRUE(second) << "no answer once the output pipes were closed";
  EXPECT_EQ(last_event(second->body)["status"], "error") << second->body;
}

TEST(SpeechService, WithoutTheRecogniserAnswersAClearErrorEvent) {
  TempHome home;
  fs::path wav = home.dir() / "tone16k.wav";
  auto made = run_process(ProcessSpec{"/usr/bin/ffmpeg",
                                      {"-loglevel", "error", "-f", "lavfi", "-i", "sine=frequency=300:duration=0.5",
                                       "-acodec", "pcm_s16le", "-ar", "16000", "-ac", "1", "-y", wav.string()},
                                      std::nullopt, {}});
  ASSERT_TRUE(made && made->success());

  // Without site packages the interpreter cannot import pocketsphinx. A free
  // port of our own keeps this run clear of the fixed ones.
  const int port = testing::closed_port();
  auto child = spawn_child(ProcessSpec{"/usr/bin/python3",
                                       {"-S", std::string(PELMORA_BUILD_DIR) + "/resources/zq-mcp/asr_gpu_server.py"},
                                       std::nullopt,
                                       {{"ASR_GPU_PORT", std::to_string(port)}}},
                           false);
  ASSERT_TRUE(child.ok()) << child.error();
  // The audio is a valid 16 kHz mono file, so the error expected below cannot be blamed on the
  // input.
  auto reply = transcribe_when_up(port, wav);
  ::kill(child->pid, SIGTERM);
  wait_child(child->pid);
  ASSERT_TRUE(reply);
  auto event = last_event(reply->body);
  EXPECT_EQ(event["status"], "error");
  // The message has to name the package to install, and the stream must still be closed by its end
  // marker after an error.
  EXPECT_NE(event["error"].get<std::string>().find("python3-pocketsphinx"), std::string::npos) << reply->body;
  EXPECT_NE(reply->body.find("data: [DONE]\n"), std::string::npos);
}

}  // namespace
}  // namespace pelmora
