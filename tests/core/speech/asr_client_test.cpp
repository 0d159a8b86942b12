/*
 * Calls transcribe_with_sidecar over real loopback HTTP and checks what it makes of the reply: the
 * result, the progress calls and the error texts. The call takes no address, so the installed
 * service settings are the link between client and server. ScriptedService starts a server,
 * installs its port there and plays back given chunks; it therefore has to be built before
 * transcribe() and stay alive until that returns. The chunks need not match event lines, which
 * lets the tests place the breaks between reads. Failures fall into two families by their opening
 * words: the request failed, or reading the stream failed.
 */
#include "core/speech/asr_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/services/service_settings.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_home.hpp"
#include "utils/log/log_writer.hpp"
#include "utils/log/logger.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::core::speech {
namespace {

using testing::LoopbackServer;

// A speech service stand-in that answers every request with a scripted reply.
class ScriptedService {
 public:
  // The constructor returns with the server running and the settings pointing at it, so a test can
  // call transcribe() on the next line. Building another one redirects later calls to the new
  // port.
  ScriptedService(std::vector<std::string> chunks, int status = 200, std::chrono::milliseconds pause = {})
      : chunks_(std::move(chunks)) {
    server_.server().Post("/transcribe", [this, status, pause](const httplib::Request& req, httplib::Response& res) {
      // Stored before the reply begins, so body() and content_type() are filled by the time a call
      // that got this reply returns.
      body_ = req.body;
      content_type_ = req.get_header_value("Content-Type");
      res.status = status;
      // A chunked reply announces no total length, so the client learns of the end from the stream
      // itself, as with a live event stream.
      res.set_chunked_content_provider("text/event-stream", [this, pause](size_t, httplib::DataSink& sink) {
        for (const auto& c : chunks_) {
          sink.write(c.data(), c.size());
          // Without a pause, neighbouring chunks may arrive joined in one read, and a test of
          // split lines would not split anything.
          if (pause.count()) std::this_thread::sleep_for(pause);
        }
        // Ends the reply. The library calls the provider again for as long as the stream is not
        // marked done, which would replay the chunks.
        sink.done();
        return true;
      });
    });
    server_.start();
    services::ServiceSettings ports;
    // Read after start(), when the server has its port.
    ports.speech_service_port = static_cast<std::uint16_t>(server_.port());
    install_settings(ports);
  }
  const std::string& body() const { return body_; }
  const std::string& content_type() const { return content_type_; }

 private:
  std::vector<std::string> chunks_;
  LoopbackServer server_;
  std::string body_, content_type_;
};

// Holds the outcome together with the progress values in the order in which the callback received
// them.
struct Run {
  Result<TranscriptionResult> result;
  std::vector<float> progress;
};

// The thread count, the GPU switch and the audio path are fixed here; the expected request body in
// the next test repeats them. The path is merely sent, so no such file is needed.
Run transcribe(std::string language = "auto") {
  std::vector<float> seen;
  auto result = transcribe_with_sidecar(language, 4, false, "/audio/a.wav", [&seen](float p) { seen.push_back(p); });
  return Run{std::move(result), seen};
}

// Mixes events that count with lines that must be skipped. The comment and event lines, the
// progress given as a string ("0.7"), the event without a status (0.8) and the line that is not
// JSON all leave no trace. The error after [DONE] must not undo the success.
TEST(AsrClient, SendsTheRequestAndReadsProgressThenSuccess) {
  ScriptedService service({"data: {\"status\":\"loading\",\"progress\":0}\n\n", ": a comment\nevent: x\n\n",
                           "data: {\"status\":\"decoding\",\"progress\":0.5}\n\n",
                           "data: {\"status\":\"decoding\",\"progress\":\"0.7\"}\n\n", "data: {\"progress\":0.8}\n\n",
                           "data: not json\n\n",
                           "data: {\"status\":\"success\",\"progress\":1,\"text\":\"你好\",\"device\":\"cpu\","
                           "\"duration_ms\":1234,\"rtf\":0.25}\n\n",
                           "data: [DONE]\n\n", "data: {\"status\":\"error\",\"error\":\"after done\"}\n\n"});
  auto run = transcribe();
  ASSERT_TRUE(run.result.ok()) << run.result.error();
  EXPECT_EQ(run.result->text, "你好");
  // No event names a language, so this is the requested one handed back.
  EXPECT_EQ(run.result->language, "auto");
  EXPECT_EQ(run.result->duration_ms, 1234u);
  // Of the values sent, 0, 0.5 and 1 remain; the success event reports its progress too.
  EXPECT_EQ(run.progress, (std::vector<float>{0.0f, 0.5f, 1.0f}));
  EXPECT_EQ(service.body(), R"({"audio_path":"/audio/a.wav","language":"auto","num_threads":4,"use_gpu":false})");
  EXPECT_EQ(service.content_type(), "application/json");
}

TEST(AsrClient, StreamOutcomes) {
  // Among the rules in this table, a later success replaces an earlier one, and an error or
  // undecodable bytes after a success still fail the call. [DONE] needs the blank after "data:"
  // but may have more around it. Without that blank the line is skipped and reading goes on to
  // "later". An error value that is not a string (5) gives "Unknown error", while a success
  // without text is a success with empty text.
  struct Case {
    const char* name;
    std::vector<std::string> chunks;
    std::optional<std::string> text;  // success text, or nothing
    // Compared only when text is empty; the rows that expect success leave it blank.
    std::string error;
  } cases[] = {
      {"done with blanks",
       {"data: {\"status\":\"success\",\"text\":\"a\"}\n", "data:   [DONE]  \n", "data: {\"status\":\"error\"}\n"},
       "a",
       ""},
      {"done without the blank is an ordinary line",
       {"data:[DONE]\n", "data: {\"status\":\"success\",\"text\":\"later\"}\n"},
       "later",
       ""},
      {"two successes",
       {"data: {\"status\":\"success\",\"text\":\"one\",\"duration_ms\":5}\n",
        "data: {\"status\":\"success\",\"text\":\"two\",\"duration_ms\":7}\n"},
       "two",
       ""},
      {"success then error",
       {"data: {\"status\":\"success\",\"text\":\"one\"}\n",
        "data: {\"status\":\"error\",\"error\":\"model crashed\"}\n"},
       std::nullopt,
       "model crashed"},
      {"error without text", {"data: {\"status\":\"error\",\"error\":5}\n"}, std::nullopt, "Unknown error"},
      {"end without success",
       {"data: {\"status\":\"decoding\",\"progress\":0.2}\n"},
       std::nullopt,
       "Stream ended without success message"},
      {"done without success", {"data: [DONE]\n"}, std::nullopt, "Stream ended without success message"},
      {"empty reply", {}, std::nullopt, "Stream ended without success message"},
      {"last line without line feed", {"data: {\"status\":\"success\",\"text\":\"tail\"}"}, "tail", ""},
      {"success without text", {"data: {\"status\":\"success\",\"duration_ms\":-3}\n"}, "", ""},
      {"invalid text",
       {"data: {\"status\":\"success\",\"text\":\"x\"}\n", "data: \xff\xfe\n"},
       std::nullopt,
       "读取流失败: stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    ScriptedService service(c.chunks);
    auto run = transcribe();
    if (c.text) {
      ASSERT_TRUE(run.result.ok()) << c.name << ": " << run.result.error();
      EXPECT_EQ(run.result->text, *c.text) << c.name;
    } else {
      ASSERT_FALSE(run.result.ok()) << c.name;
      EXPECT_EQ(run.result.error(), c.error) << c.name;
    }
  }
}

TEST(AsrClient, TheLastSuccessDecidesTheDuration) {
  ScriptedService service({"data: {\"status\":\"success\",\"text\":\"one\",\"duration_ms\":5}\n",
                           "data: {\"status\":\"success\",\"text\":\"two\",\"duration_ms\":1.5}\n"});
  auto run = transcribe();
  ASSERT_TRUE(run.result.ok());
  // 1.5 is not a whole number and counts as 0. The 5 of the first event must not survive beside
  // the text of the second.
  EXPECT_EQ(run.result->duration_ms, 0u);
}

// The breaks fall inside a JSON key, between the carriage return and the line feed, inside the
// status value, after two of the three bytes of 分 (E5 88 | 86), and inside [DONE]. Decoding each
// read by itself would fail on the broken character, so bytes have to be gathered into a line
// first.
TEST(AsrClient, ALineSplitAcrossReadsIsReadWhole) {
  ScriptedService service({"data: {\"status\":\"progress\",\"prog", "ress\":0.25}\r", "\ndata: {\"status\":\"succ",
                           "ess\",\"text\":\"\xe5\x88", "\x86\xe6\xae\xb5\"}\n", "data: [DO", "NE]\n"},
                          200, std::chrono::milliseconds(20));
  auto run = transcribe();
  ASSERT_TRUE(run.result.ok()) << run.result.error();
  EXPECT_EQ(run.result->text, "分段");
  EXPECT_EQ(run.progress, std::vector<float>{0.25f});
}

TEST(AsrClient, AnErrorStatusCarriesTheBody) {
  ScriptedService service({"model ", "exploded"}, 500);
  auto run = transcribe();
  ASSERT_FALSE(run.result.ok());
  // With a failing status the body is not read as events: both chunks are joined and quoted as
  // they are.
  EXPECT_EQ(run.result.error(),
            "请求 ASR 服务失败 (URL: " + transcribe_url() + "): 500 Internal Server Error - Response: model exploded");
  EXPECT_TRUE(run.progress.empty());
}

TEST(AsrClient, RepliesOfAnySizeGiveBoundedTexts) {
  {
    ScriptedService service({std::string(20 << 20, 'z')}, 500);
    auto run = transcribe();
    ASSERT_FALSE(run.result.ok());
    // rfind with position 0 can match only at the start, so this tests how the message begins
    // without fixing where the body is cut.
    EXPECT_EQ(run.result.error().rfind("请求 ASR 服务失败 (URL: " + transcribe_url() +
                                           "): 500 Internal Server Error - "
                                           "Response: zzz",
                                       0),
              0u);
    EXPECT_LT(run.result.error().size(), 1000u);
    // The cut message still tells the full size: 20 << 20 is 20971520 bytes.
    EXPECT_NE(run.result.error().find("(共 20971520 字节)"), std::string::npos) << run.result.error();
  }
  {
    // An event line that never ends cannot fill memory.
    ScriptedService service({"data: {\"status\":\"loading\",\"message\":\"", std::string(8 << 20, 'm')});
    // The second chunk is 8 << 20 = 8388608 bytes with no line feed, twice the limit of 4194304,
    // so reading has to stop in the middle of the line.
    auto run = transcribe();
    ASSERT_FALSE(run.result.ok());
    EXPECT_EQ(run.result.error(), "读取流失败: 事件行超过 4194304 字节");
  }
  {
    // This line is a little over 1048576 bytes and so within the line limit. It is parsed
    // normally, and the bound that applies is the one on the error text.
    ScriptedService service({"data: {\"status\":\"error\",\"error\":\"" + std::string(1 << 20, 'e') + "\"}\n"});
    auto run = transcribe();
    ASSERT_FALSE(run.result.ok());
    EXPECT_EQ(run.result.error().rfind("eeee", 0), 0u);
    EXPECT_LT(run.result.error().size(), 1000u);
  }
}

TEST(AsrClient, AReplyThatBreaksOffBeforeItsFirstLineIsAReadingFailure) {
  // The service answered (status and headers) and then went away mid-reply.
  LoopbackServer server;
  server.server().Post("/transcribe", [](const httplib::Request&, httplib::Response& res) {
    // The reply promises 100 bytes and the provider gives up before writing one, so the client has
    // a good status but no line at all.
    res.set_content_provider(100, "text/event-stream", [](size_t, size_t, httplib::DataSink&) { return false; });
  });
  server.start();
  services::ServiceSettings ports;
  ports.speech_service_port = static_cast<std::uint16_t>(server.port());
  install_settings(ports);
  auto run = transcribe();
  ASSERT_FALSE(run.result.ok());
  // The opening words differ from those for a service that cannot be reached, although neither
  // call saw an event.
  EXPECT_EQ(run.result.error().rfind("读取流失败: ", 0), 0u) << run.result.error();
}

TEST(AsrClient, ServiceNotRunning) {
  services::ServiceSettings ports;
  ports.speech_service_port = static_cast<std::uint16_t>(testing::closed_port());
  install_settings(ports);
  auto run = transcribe();
  ASSERT_FALSE(run.result.ok());
  const std::string prefix =
      "请求 ASR 服务失败 (URL: http://127.0.0.1:" + std::to_string(ports.speech_service_port) + "/transcribe): ";
  EXPECT_EQ(run.result.error().rfind(prefix, 0), 0u) << run.result.error();
  // The reason after the prefix comes from the connection attempt and is not fixed here; it just
  // must not be missing.
  EXPECT_GT(run.result.error().size(), prefix.size());
}

// The build recognises on the processor only, so the log names it even when the GPU is asked for.
TEST(AsrClient, TheLogNamesTheProcessorWhateverTheGpuSwitchSays) {
  testing::TempHome home;
  log::init_logger();
  ScriptedService service({"data: {\"status\":\"success\",\"text\":\"x\"}\n\n"});
  ASSERT_TRUE(transcribe_with_sidecar("auto", 2, true, "/audio/a.wav", [](float) {}).ok());
  ASSERT_NE(log::active_writer(), nullptr);
  // Log lines are written apart from the call that logs them, so reading the files without this
  // wait could miss the line.
  ASSERT_TRUE(log::active_writer()->wait_until_written(std::chrono::seconds(60)));
  std::string logged;
  // All files in the folder are joined, so the test does not depend on what a log file is called.
  for (const auto& file : std::filesystem::directory_iterator(home.root() / "logs")) logged += testing::read_file(file);
  EXPECT_NE(logged.find("INFO 使用 CPU 模式进行语音识别 (Python sherpa-onnx SSE)\n"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("DirectML"), std::string::npos) << logged;
  // The switch still reaches the service unchanged; the fixed wording applies to the log alone.
  EXPECT_NE(service.body().find(R"("use_gpu":true)"), std::string::npos);
}

TEST(AsrClient, TheDefaultAddressIsTheFixedLoopbackPort) {
  EXPECT_EQ(transcribe_url(), "http://127.0.0.1:38081/transcribe");
}

}  // namespace
}  // namespace pelmora::core::speech
