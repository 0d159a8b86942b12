#include <gtest/gtest.h>

#include "app/data_layer.hpp"
#include "core/services/service_settings.hpp"
#include "data/config_manager.hpp"
#include "support/call_command.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

class TranscribeAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers as an event stream: one event with the whole result, then the end mark.
    service.server().Post("/transcribe", [](auto&, httplib::Response& res) {
      res.set_content("data: {\"status\":\"success\",\"text\":\"words\",\"duration_ms\":12}\n\ndata: [DONE]\n\n",
                      "text/event-stream");
    });
    service.start();
    core::services::ServiceSettings ports;
    ports.speech_service_port = static_cast<std::uint16_t>(service.port());
    install_settings(ports);
  }
  fs::path model_dir() const { return home.root() / "models" / "asr"; }
  void install_placeholder_model() {
    testing::write_file(model_dir() / "sense-voice" / "tokens.txt", "");
    testing::write_file(model_dir() / "sense-voice" / "model.int8.onnx", "");
  }
  ipc::Answer transcribe(const fs::path& audio) {
    return testing::call_command("transcribe_audio", dump_json(Json{{"audioPath", audio.string()}}));
  }

  TempHome home;
  testing::StandIn service;
};

TEST_F(TranscribeAudio, NeedsTheSettingsAndTouchesNothingWithout) {
  // The audio file does not exist either, but the missing manager is reported first, before a
  // folder is made or a request sent.
  auto answer = transcribe(home.dir() / "a.wav");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "配置管理器未初始化");
  EXPECT_FALSE(fs::exists(model_dir()));
  EXPECT_TRUE(service.seen().empty());
}

TEST_F(TranscribeAudio, SendsTheUsersThreadsAndGpuSwitchButNeverTheDevice) {
  ASSERT_TRUE(app::init_data_layer().ok());
  install_placeholder_model();
  testing::write_file(home.dir() / "a.wav", "");
  auto answer = transcribe(home.dir() / "a.wav");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(dump_json(*answer), R"({"text":"words","duration_ms":12,"language":"auto"})");

  auto manager = data::config_manager();
  // The change goes straight to the manager and the next call already uses it, so the settings are
  // read anew for each transcription.
  auto changed = manager->settings_snapshot();
  changed.gpu_enabled = true;
  changed.gpu_threads = 3;
  changed.gpu_device_id = 7;
  manager->replace_settings(changed);
  ASSERT_TRUE(transcribe(home.dir() / "a.wav").ok());

  auto seen = service.seen_at("/transcribe");
  ASSERT_EQ(seen.size(), 2u);
  const std::string audio = (home.dir() / "a.wav").string();
  // Whole bodies are compared, so a field for the device would fail the test even though it is set
  // to 7. The path is pasted in unescaped, which holds as long as it has no quotes or backslashes.
  EXPECT_EQ(seen[0].body, R"({"audio_path":")" + audio + R"(","language":"auto","num_threads":8,"use_gpu":false})");
  EXPECT_EQ(seen[1].body, R"({"audio_path":")" + audio + R"(","language":"auto","num_threads":3,"use_gpu":true})");
}

TEST_F(TranscribeAudio, AnswersTheEnginesErrorTexts) {
  ASSERT_TRUE(app::init_data_layer().ok());
  // The same missing audio file is used twice. The first error is about the model, so the model is
  // checked before the audio.
  auto no_model = transcribe(home.dir() / "missing.wav");
  ASSERT_FALSE(no_model.ok());
  EXPECT_EQ(no_model.error(), "模型文件不存在: SenseVoice 模型未安装，请先在设置页下载模型");

  install_placeholder_model();
  auto no_audio = transcribe(home.dir() / "missing.wav");
  ASSERT_FALSE(no_audio.ok());
  EXPECT_EQ(no_audio.error(), "音频处理失败: 音频文件不存在: " + (home.dir() / "missing.wav").string());
  EXPECT_TRUE(service.seen().empty());
}

}  // namespace
}  // namespace pelmora
