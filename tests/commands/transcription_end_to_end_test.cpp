#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "support/coded_speech.hpp"
#include "support/local_services.hpp"
#include "support/media_clips.hpp"
#include "support/run_pelmora.hpp"
#include "support/temp_home.hpp"
#include "utils/json/json.hpp"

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

// The text of one video's "completed" event ("<none>" without one).
std::string completed_text(const std::string& err, const std::string& video_id) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("event video-process-progress ", 0) != 0) continue;
    Json payload = Json::parse(line.substr(line.find('{')));
    if (payload.at("video_id") == video_id && payload.at("stage") == "completed") return payload.value("text", "<no text>");
  }
  return "<none>";
}

// Clips the speech service's test model hears as known text, and that model
// installed where the app's speech-model folder is.
class SpokenClips : public ::testing::Test {
 protected:
  void SetUp() override { testing::install_speech_test_model(home.root() / "models" / "asr"); }
  bool temp_holds_wav() const {
    std::error_code ec;
    for (fs::directory_iterator it(home.root() / "temp", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".wav") return true;
    return false;
  }

  TempHome home;
};

TEST_F(SpokenClips, OneVideoBecomesItsText) {
  testing::make_coded_clip(home.dir() / "hello.mp4", "你好世界。今天天气很好。");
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

// A model file that the service cannot load: the app answers the service's text
// behind the pipeline's and the engine's prefixes, and the service goes on.
TEST_F(SpokenClips, ADamagedModelAnswersTheServicesText) {
  testing::make_coded_clip(home.dir() / "hello.mp4", "你好");
  const fs::path model = home.root() / "models" / "asr" / "sense-voice" / "model.onnx";
  const std::string good_model = testing::read_file(model);
  testing::write_file(model, good_model.substr(0, good_model.size() / 3));
  testing::LocalServices services;
  auto args = dump_json(Json{{"videoPath", (home.dir() / "hello.mp4").string()}, {"videoId", "v1"}});
  auto failed = testing::invoke_pelmora("transcribe_video", args);
  EXPECT_EQ(failed.exit_code, 1);
  // The rejection is the last line of standard error; the recogniser's exit status ends it.
  const std::string rejection = failed.err.substr(failed.err.rfind('\n', failed.err.size() - 2) + 1);
  EXPECT_EQ(rejection.rfind("转写失败: 转写失败: 语音识别模型无法加载，文件可能已损坏或不完整，请重新下载模型: " +
                                model.string() + " (识别进程退出码 ",
                            0),
            0u)
      << failed.err;
  testing::write_file(model, good_model);
  auto recovered = testing::invoke_pelmora("transcribe_video", args);
  ASSERT_EQ(recovered.exit_code, 0) << recovered.err << services.output();
  EXPECT_EQ(Json::parse(recovered.out).at("text"), "你好");
}

// The page's road: the clips' records from get_videos_info, the batch, the export.
TEST_F(SpokenClips, ABatchOfTwoAtOnceGivesEachItsOwnTextAndLength) {
  const std::map<std::string, std::string> spoken = {{"first.mp4", "语音识别123。"}, {"second.mp4", "今天很好"}};
  for (const auto& [name, text] : spoken) testing::make_coded_clip(home.dir() / name, text);
  testing::LocalServices services;
  auto info = testing::invoke_pelmora(
      "get_videos_info",
      dump_json(
          Json{{"paths", Json::array({(home.dir() / "first.mp4").string(), (home.dir() / "second.mp4").string()})}}));
  ASSERT_EQ(info.exit_code, 0) << info.err;
  Json videos = Json::parse(info.out);
  ASSERT_EQ(videos.size(), 2u);
  videos[1]["duration_ms"] = 0;  // a video whose length the probe did not find: its sound track's then
  auto run =
      testing::invoke_pelmora("transcribe_videos_batch", dump_json(Json{{"videos", videos}, {"maxConcurrent", 2}}));
  ASSERT_EQ(run.exit_code, 0) << run.err << "\n" << services.output();
  Json answer = Json::parse(run.out);
  EXPECT_EQ(answer.at("total"), 2);
  EXPECT_EQ(answer.at("completed"), 2);
  EXPECT_EQ(answer.at("failed"), 0);
  std::map<std::string, std::string> texts;
  for (const auto& item : answer.at("results")) {
    const std::string name = item.at("video_name").get<std::string>();
    EXPECT_TRUE(item.at("error").is_null());
    texts[name] = item.at("transcript").get<std::string>();
    // Each item lasts as long as its clip, not the recognition: the record's length
    // (the container's, which ends on a frame of the 5 fps picture), or its WAV's.
    const auto sound_ms =
        static_cast<std::int64_t>(testing::coded_duration_ms(testing::coded_slots(spoken.at(name)).size()));
    const auto duration = item.at("duration_ms").get<std::int64_t>();
    if (name == "first.mp4") {
      EXPECT_EQ(duration, videos[0].at("duration_ms").get<std::int64_t>());
      EXPECT_LT(std::abs(duration - sound_ms), 250) << duration << " against " << sound_ms;
    } else {
      EXPECT_LT(std::abs(duration - sound_ms), 100) << duration << " against " << sound_ms;
    }
  }
  EXPECT_EQ(texts, spoken);
  for (const auto& video : videos) {
    const std::string id = video.at("id").get<std::string>();
    std::vector<std::string> stages;
    for (const auto& step : event_steps(run.err, id))
      if (step.rfind("video-process-progress", 0) == 0) stages.push_back(step.substr(23));
    EXPECT_EQ(stages, (std::vector<std::string>{"extracting_audio 0.0", "extracting_audio 1.0", "transcribing 0.0",
                                                "transcribing 1.0", "completed 1.0"}))
        << id;
    // The page has each text as soon as its video is done.
    EXPECT_EQ(completed_text(run.err, id), spoken.at(video.at("name").get<std::string>())) << id;
  }
  EXPECT_FALSE(temp_holds_wav());

  // The report shows the clips' lengths: 3.0 s and 1.8 s.
  const fs::path report = home.dir() / "report.txt";
  auto exported = testing::invoke_pelmora(
      "export_transcripts_to_txt", dump_json(Json{{"videos", answer.at("results")}, {"outputPath", report.string()}}));
  ASSERT_EQ(exported.exit_code, 0) << exported.err;
  const std::string written = testing::read_file(report);
  EXPECT_NE(written.find("】first.mp4\n时长: 00:03 | "), std::string::npos) << written;
  EXPECT_NE(written.find("】second.mp4\n时长: 00:01 | "), std::string::npos) << written;
}

}  // namespace
}  // namespace pelmora::commands
