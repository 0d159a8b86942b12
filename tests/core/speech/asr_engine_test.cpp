/*
 * Checks the steps around a transcription: whether a model is installed, which settings are used
 * by default, and how the engine goes from creation to a result. The engine looks for the model
 * first, then for the audio file, and then passes the request to the service named in the
 * installed settings, so each test prepares just as much as the step it wants to reach. A failure
 * at any of these steps comes back as an error whose text opens with the words for its kind.
 * Duration texts and the error wordings are checked on their own at the end.
 */
#include "core/speech/asr_engine.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "commands/asr.hpp"
#include "core/services/service_settings.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_home.hpp"
#include "utils/system/process_settings.hpp"
#include "utils/text/duration_text.hpp"

namespace pelmora::core::speech {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;

// The contents are never a real model: the check goes by file names, and recognition itself is
// left to the service.
void install_placeholder_model(const fs::path& model_dir, const char* model_file = "model.onnx") {
  write_file(model_dir / "sense-voice" / "tokens.txt", "placeholder");
  write_file(model_dir / "sense-voice" / model_file, "placeholder");
}

// tokens.txt is required, and either model file is enough beside it. Both model files without the
// tokens do not count as installed.
TEST(AsrModel, InstalledNeedsTokensAndOneModelFile) {
  TempHome home;
  struct Case {
    std::vector<const char*> files;
    bool installed;
  } cases[] = {
      {{"tokens.txt", "model.onnx"}, true},
      {{"tokens.txt", "model.int8.onnx"}, true},
      {{"model.onnx", "model.int8.onnx"}, false},
      {{"tokens.txt"}, false},
      {{}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a numbered folder of its own, so files of one case cannot make the next look
    // installed. The number is raised here, so a failure message counts cases from 1.
    fs::path dir = home.dir() / std::to_string(n++);
    fs::create_directories(dir / "sense-voice");
    for (const char* f : c.files) write_file(dir / "sense-voice" / f, "");
    EXPECT_EQ(is_asr_model_installed(dir), c.installed) << n;
  }
  // A folder in place of a file counts as present.
  fs::path dirs = home.dir() / "folders";
  fs::create_directories(dirs / "sense-voice" / "tokens.txt");
  fs::create_directories(dirs / "sense-voice" / "model.onnx");
  EXPECT_TRUE(is_asr_model_installed(dirs));
}

TEST(AsrEngine, DefaultsFollowTheApplicationPaths) {
  TempHome home;
  auto config = AsrConfig::defaults();
  EXPECT_EQ(config.model_dir, home.root() / "models" / "asr");
  EXPECT_EQ(config.language, "auto");
  unsigned cores = std::thread::hardware_concurrency();
  // The standard library may report 0 when the number of cores is unknown, and 4 threads are used
  // then.
  EXPECT_EQ(config.num_threads, cores == 0 ? 4u : cores);
  EXPECT_EQ(config.device_id, 0);
  EXPECT_TRUE(config.use_gpu);
}

TEST(AsrEngine, CreationMakesTheModelFolderOrReportsIo) {
  TempHome home;
  AsrConfig config = AsrConfig::defaults();
  config.model_dir = home.dir() / "a" / "b" / "asr";
  ASSERT_TRUE(AsrEngine::create(config).ok());
  EXPECT_TRUE(fs::is_directory(config.model_dir));

  write_file(home.dir() / "file", "");
  // The parent is a regular file, so the folder cannot be made and the system's reason has to
  // appear in the error.
  config.model_dir = home.dir() / "file" / "asr";
  auto failed = AsrEngine::create(config);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "IO 错误: Not a directory");
}

TEST(AsrEngine, ChecksTheModelBeforeTheAudio) {
  TempHome home;
  AsrConfig config = AsrConfig::defaults();
  config.model_dir = home.dir() / "asr";
  auto engine = AsrEngine::create(config);
  ASSERT_TRUE(engine.ok());
  // Model and audio are both missing, so the text shows which is looked for first.
  auto missing_both = engine->transcribe(home.dir() / "none.wav");
  EXPECT_EQ(missing_both.error().text(), "模型文件不存在: SenseVoice 模型未安装，请先在设置页下载模型");
  EXPECT_EQ(commands::asr_error_text(missing_both.error()), missing_both.error().text());

  install_placeholder_model(config.model_dir, "model.int8.onnx");
  // The same engine now gets past the model check, so a model installed after creation is noticed
  // without making a new engine.
  auto missing_audio = engine->transcribe(home.dir() / "none.wav");
  EXPECT_EQ(missing_audio.error().text(), "音频处理失败: 音频文件不存在: " + (home.dir() / "none.wav").string());
}

TEST(AsrEngine, TranscribesThroughTheService) {
  TempHome home;
  testing::LoopbackServer service;
  std::string body;
  service.server().Post("/transcribe", [&](const httplib::Request& req, httplib::Response& res) {
    body = req.body;
    // The whole stream arrives as one body with a length, unlike the chunked replies of a live
    // stream, and is read the same way.
    res.set_content("data: {\"status\":\"success\",\"text\":\"ok\",\"duration_ms\":9}\n\ndata: [DONE]\n\n",
                    "text/event-stream");
  });
  service.start();
  services::ServiceSettings ports;
  ports.speech_service_port = static_cast<std::uint16_t>(service.port());
  install_settings(ports);

  AsrConfig config = AsrConfig::defaults();
  config.model_dir = home.dir() / "asr";
  // The thread count, device id and GPU switch are set by hand so that the request body can be
  // matched exactly, and so that a device id sent by mistake would show.
  config.num_threads = 8;
  config.device_id = 3;
  config.use_gpu = false;
  install_placeholder_model(config.model_dir);
  // An empty file will do, because the engine checks that it exists and leaves the contents to the
  // service.
  write_file(home.dir() / "a.wav", "");
  auto engine = AsrEngine::create(config);
  ASSERT_TRUE(engine.ok());
  std::vector<float> progress;
  auto result = engine->transcribe(home.dir() / "a.wav", [&](float p) { progress.push_back(p); });
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(result->text, "ok");
  EXPECT_EQ(result->language, "auto");
  EXPECT_EQ(result->duration_ms, 9u);
  // The device id is never sent.
  EXPECT_EQ(body, "{\"audio_path\":\"" + (home.dir() / "a.wav").string() +
                      "\",\"language\":\"auto\",\"num_threads\":8,\"use_gpu\":false}");

  // A folder passes the audio check; the outcome is then the service's.
  ports.speech_service_port = static_cast<std::uint16_t>(testing::closed_port());
  // The engine was created before this change and still uses the new port, so the address is
  // looked up for each call.
  install_settings(ports);
  auto down = engine->transcribe(home.dir());
  ASSERT_FALSE(down.ok());
  // The client's own message is kept whole behind the prefix for a failed transcription.
  EXPECT_EQ(down.error().text().rfind("转写失败: 请求 ASR 服务失败 (URL: http://127.0.0.1:", 0), 0u)
      << down.error().text();
}

// The unit is the largest one that gives at least 1, and trailing zeros are dropped: 3250000000 ns
// becomes 3.25s, and 250000 ns is below a millisecond and becomes 250µs. No digit is rounded away,
// as 1000000005 ns keeps all nine decimals. Zero has no such unit and falls to ns.
TEST(DurationText, LargestUnitWithTrimmedDecimals) {
  using std::chrono::nanoseconds;
  EXPECT_EQ(duration_text(nanoseconds(3'250'000'000)), "3.25s");
  EXPECT_EQ(duration_text(nanoseconds(1'000'000'005)), "1.000000005s");
  EXPECT_EQ(duration_text(nanoseconds(2'000'000'000)), "2s");
  EXPECT_EQ(duration_text(nanoseconds(1'500'000)), "1.5ms");
  EXPECT_EQ(duration_text(nanoseconds(250'000)), "250µs");
  EXPECT_EQ(duration_text(nanoseconds(1'001)), "1.001µs");
  EXPECT_EQ(duration_text(nanoseconds(10)), "10ns");
  EXPECT_EQ(duration_text(nanoseconds(0)), "0ns");
}

TEST(AsrErrors, TextsAndTheModelMissingText) {
  using K = AsrError::Kind;
  EXPECT_EQ((AsrError{K::LoadFailed, "x"}).text(), "模型加载失败: x");
  EXPECT_EQ((AsrError{K::GpuUnavailable, "x"}).text(), "GPU 不可用: x");
  EXPECT_EQ((AsrError{K::DownloadFailed, "x"}).text(), "模型下载失败: x");
  EXPECT_EQ((AsrError{K::Transcription, "x"}).text(), "转写失败: x");
  // This wording differs from the engine's own text for a missing model, which names SenseVoice
  // and carries a prefix, so the two cannot be compared with each other.
  EXPECT_EQ(commands::asr_model_missing_error(), "语音识别模型未安装，请先在设置页下载模型");
}

}  // namespace
}  // namespace pelmora::core::speech
