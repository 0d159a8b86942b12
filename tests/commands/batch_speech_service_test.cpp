// transcribe_videos_batch in this process against the real speech service, the
// real sherpa-onnx library and the tiny test model, whose recogniser holds a
// long recording's windows until a short one's has been recognised, and the
// short one's until a long one has come (tests/support/held_recogniser_worker.py):
// only a service that recognises the two at once ever lets them go.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>

#include "app/data_layer.hpp"
#include "commands/register_all.hpp"
#include "core/services/service_secret.hpp"
#include "core/services/service_settings.hpp"
#include "support/call_command.hpp"
#include "support/coded_speech.hpp"
#include "support/eventually.hpp"
#include "support/media_clips.hpp"
#include "support/speech_service.hpp"
#include "support/temp_home.hpp"
#include "support/timeline.hpp"
#include "support/video_record.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::testing {
namespace {

namespace fs = std::filesystem;

// Every event in order. Once `hold`, the long video's last recognition report
// waits until the short video's "completed" is in, so the short one's run ends first.
struct ShortEndsFirst : Timeline {
  std::atomic<bool> hold{false};
  std::condition_variable short_completed;

  void emit(std::string_view name, const Json& payload) override {
    Timeline::emit(name, payload);
    if (name != "video-process-progress" || !hold) return;
    std::unique_lock lock(mutex);
    if (payload.at("video_id") == "short" && payload.at("stage") == "completed") short_completed.notify_all();
    if (payload.at("video_id") == "long" && payload.at("stage") == "transcribing" && payload.at("progress") == 1.0)
      short_completed.wait_for(lock, kStateDeadline, [this] { return holds("\"video_id\":\"short\",\"stage\":\"completed\""); });
  }
  bool holds(const std::string& needle) const {  // with the lock held
    return std::any_of(steps.begin(), steps.end(), [&](const std::string& s) { return s.find(needle) != std::string::npos; });
  }
};

class BatchThroughTheSpeechService : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(core::services::service_secret().ok());  // the service reads it at its start
    install_speech_test_model(models);
    ASSERT_TRUE(app::init_data_layer().ok());
    ipc::set_event_sink(timeline);
  }
  void TearDown() override { ipc::set_event_sink(nullptr); }

  // A clip of `sentence` said over and over for at least `seconds`; its record and its text.
  std::pair<Json, std::string> clip(const std::string& id, const std::string& sentence, double seconds) {
    const std::size_t per_sentence = coded_slots(sentence).size();
    std::string text;
    for (std::size_t slots = 0; coded_duration_ms(slots) < seconds * 1000; slots += per_sentence) text += sentence;
    const fs::path path = home.dir() / (id + ".mp4");
    make_coded_clip(path, text);
    return {video_record(id, path), text};
  }
  void use(const SpeechService& service) {
    core::services::ServiceSettings ports;
    ports.speech_service_port = static_cast<std::uint16_t>(service.port());
    install_settings(ports);
  }
  static std::vector<std::string> ids_in(const Json& answer) {
    std::vector<std::string> ids;
    for (const auto& item : answer.at("results")) ids.push_back(item.at("video_id").get<std::string>());
    return ids;
  }
  // The "completed" reports, in order, as id and text.
  std::vector<std::pair<std::string, std::string>> completed_reports() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& step : timeline->take()) {
      if (step.rfind("event video-process-progress ", 0) != 0) continue;
      Json payload = Json::parse(step.substr(step.find('{')));
      if (payload.at("stage") == "completed")
        out.emplace_back(payload.at("video_id").get<std::string>(), payload.value("text", "<none>"));
    }
    return out;
  }

  TempHome home;
  fs::path models = home.root() / "models" / "asr";
  std::shared_ptr<ShortEndsFirst> timeline = std::make_shared<ShortEndsFirst>();
};

TEST_F(BatchThroughTheSpeechService, AtLimitTwoAShortVideoAfterALongOneFinishesFirst) {
  SpeechService service(models, held_recogniser(home.dir() / "held", {{"PELMORA_TEST_LONG_AFTER_SHORT", "1"}}));
  use(service);
  timeline->hold = true;
  auto [long_video, long_text] = clip("long", "今天天气很好。", 52);  // two windows, each over 20 s
  auto [short_video, short_text] = clip("short", "你好世界。", 3);
  auto answer = call_command(commands::command_table(), "transcribe_videos_batch",
                             Json{{"videos", Json::array({long_video, short_video})}, {"maxConcurrent", 2}});
  ASSERT_TRUE(answer.ok()) << answer.error() << "\n" << service.output();
  EXPECT_EQ(ids_in(*answer), (std::vector<std::string>{"short", "long"}));
  EXPECT_EQ(answer->at("completed"), 2);
  // The long recording's windows went only once the short one's was recognised:
  // both were in the service at once.
  EXPECT_EQ(service.output().find("hold timed out"), std::string::npos) << service.output();
  EXPECT_NE(service.output().find("(同时识别 2 个)"), std::string::npos) << service.output();
  // Each video's text came with its "completed" report, the short one's while the long one still ran.
  EXPECT_EQ(completed_reports(),
            (std::vector<std::pair<std::string, std::string>>{{"short", short_text}, {"long", long_text}}));
  for (const auto& item : answer->at("results"))
    EXPECT_EQ(item.at("transcript"), item.at("video_id") == "long" ? long_text : short_text);
}

TEST_F(BatchThroughTheSpeechService, AtLimitOneTheVideosFinishInListOrder) {
  SpeechService service(models);
  use(service);
  auto [long_video, long_text] = clip("long", "今天天气很好。", 40);
  auto [short_video, short_text] = clip("short", "你好世界。", 3);
  auto answer = call_command(commands::command_table(), "transcribe_videos_batch",
                             Json{{"videos", Json::array({long_video, short_video})}, {"maxConcurrent", 1}});
  ASSERT_TRUE(answer.ok()) << answer.error() << "\n" << service.output();
  EXPECT_EQ(ids_in(*answer), (std::vector<std::string>{"long", "short"}));
  EXPECT_EQ(completed_reports(),
            (std::vector<std::pair<std::string, std::string>>{{"long", long_text}, {"short", short_text}}));
  EXPECT_EQ(service.output().find("(同时识别 2 个)"), std::string::npos) << service.output();
}

}  // namespace
}  // namespace pelmora::testing
