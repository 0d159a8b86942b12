#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/coded_speech.hpp"
#include "support/local_services.hpp"
#include "support/media_clips.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"
#include "utils/json.hpp"

namespace pelmora::commands {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;

// The events a run wrote to standard error, as "<name> <stage or status> <progress>"
// for one video's id (task events carry no id: all of them are kept).
std::vector<std::string> event_steps(const std::string& err, const std::string& video_id) {
  std::vector<std::string> steps;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("event ", 0) != 0) continue;
    const std::string name = line.substr(6, line.find(' ', 6) - 6);
    Json payload = Json::parse(line.substr(line.find('{')));
    if (name == "video-process-progress") {
      if (payload.at("video_id") != video_id) continue;
      steps.push_back(name + " " + payload.at("stage").get<std::string>() + " " + dump_json(payload.at("progress")));
    } else {
      steps.push_back(name + (payload.contains("progress") ? " " + dump_json(payload.at("progress")) : ""));
    }
  }
  return steps;
}

// Clips the speech service's test model hears as known text, and that model
// installed where the app's speech-model folder is.
class SpokenClips : public ::testing::Test {
 protected:
  void SetUp() override { testing::install_speech_test_model(home.root() / "models" / "asr"); }
  void make_clip(const std::string& name, const std::string& text) {
    testing::make_coded_clip(home.dir() / (name + ".mp4"), text);
  }
  bool temp_holds_wav() const {
    std::error_code ec;
    for (fs::directory_iterator it(home.root() / "temp", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".wav") return true;
    return false;
  }

  TempHome home;
};

TEST_F(SpokenClips, OneVideoBecomesItsText) {
  make_clip("hello", "你好世界。今天天气很好。");
  testing::LocalServices services;
  const fs::path clip = home.dir() / "hello.mp4";
  auto run =
      testing::invoke_pelmora("transcribe_video", dump_json(Json{{"videoPath", clip.string()}, {"videoId", "v1"}}));
  ASSERT_EQ(run.exit_code, 0) << run.err << "\n" << services.output();
  Json answer = Json::parse(run.out);
  EXPECT_EQ(answer.at("video_id"), "v1");
  EXPECT_EQ(answer.at("text"), "你好世界。今天天气很好。");
  EXPECT_GT(answer.at("duration_ms").get<std::uint64_t>(), 0u);
  EXPECT_EQ(event_steps(run.err, "v1"), (std::vector<std::string>{
                                            "task-progress 0.10000000149011612",
                                            "video-process-progress extracting_audio 0.0",
                                            "task-progress 0.30000001192092896",
                                            "video-process-progress extracting_audio 1.0",
                                            "task-progress 0.4000000059604645",
                                            "video-process-progress transcribing 0.0",
                                            "task-progress 0.6000000238418579",
                                            "video-process-progress transcribing 1.0",
                                            "task-completed",
                                            "video-process-progress completed 1.0",
                                        }));
  EXPECT_FALSE(temp_holds_wav());
}

TEST_F(SpokenClips, ABatchOfTwoAtOnceGivesEachItsOwnText) {
  make_clip("first", "语音识别123。");
  make_clip("second", "今天很好");
  testing::LocalServices services;
  auto record = [&](const std::string& id) {
    return Json{{"id", id},
                {"path", (home.dir() / (id + ".mp4")).string()},
                {"name", id + ".mp4"},
                {"duration_ms", 3000},
                {"duration_str", "00:03"},
                {"size_bytes", 1},
                {"size_str", "1 B"},
                {"width", 64},
                {"height", 48}};
  };
  auto run = testing::invoke_pelmora(
      "transcribe_videos_batch",
      dump_json(Json{{"videos", Json::array({record("first"), record("second")})}, {"maxConcurrent", 2}}));
  ASSERT_EQ(run.exit_code, 0) << run.err << "\n" << services.output();
  Json answer = Json::parse(run.out);
  EXPECT_EQ(answer.at("total"), 2);
  EXPECT_EQ(answer.at("completed"), 2);
  EXPECT_EQ(answer.at("failed"), 0);
  std::map<std::string, std::string> texts;
  for (const auto& item : answer.at("results")) {
    EXPECT_TRUE(item.at("error").is_null());
    texts[item.at("video_id").get<std::string>()] = item.at("transcript").get<std::string>();
  }
  EXPECT_EQ(texts, (std::map<std::string, std::string>{{"first", "语音识别123。"}, {"second", "今天很好"}}));
  for (const char* id : {"first", "second"}) {
    std::vector<std::string> stages;
    for (const auto& step : event_steps(run.err, id))
      if (step.rfind("video-process-progress", 0) == 0) stages.push_back(step.substr(23));
    EXPECT_EQ(stages, (std::vector<std::string>{"extracting_audio 0.0", "extracting_audio 1.0", "transcribing 0.0",
                                                "transcribing 1.0", "completed 1.0"}))
        << id;
  }
  EXPECT_FALSE(temp_holds_wav());
}

}  // namespace
}  // namespace pelmora::commands
