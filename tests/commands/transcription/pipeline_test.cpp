#include <future>

#include "core/media/audio_extraction.hpp"
#include "core/services/service_settings.hpp"
#include "core/transcription/video_transcription.hpp"
#include "support/loopback_server.hpp"
#include "transcription_fixture.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::testing {
namespace {

using core::transcription::recognition_message;

// Used to extract reference audio directly, apart from the command under test.
const core::media::FfmpegPaths kRealTools{"/usr/bin/ffmpeg", "/usr/bin/ffprobe"};

class Pipeline : public Transcription {
 protected:
  ipc::Answer transcribe(const fs::path& video, const std::string& id) {
    return call("transcribe_video", Json{{"videoPath", video.string()}, {"videoId", id}});
  }
  // The one task this test made.
  static data::Task only_task() {
    // Looks in the history, so the task must have ended before this is called.
    auto history = data::task_queue().list_history();
    EXPECT_EQ(history.size(), 1u);
    return history.front();
  }
  // The events for id "v1" up to a given point: 1 stops once extraction has begun (two lines), 2
  // once transcribing is announced (six lines), and 3 adds the task's step to 0.6 (seven lines).
  // The caller appends the ending.
  std::vector<std::string> events_before_failure(const std::string& task, int points) {
    const std::string id = "v1";
    std::vector<std::string> lines{task_progress(task, 0.1f), video(id, "extracting_audio", "0.0", "正在提取音频...")};
    if (points > 1) {
      lines.push_back(task_progress(task, 0.3f));
      lines.push_back(video(id, "extracting_audio", "1.0", "音频提取完成"));
      lines.push_back(task_progress(task, 0.4f));
      lines.push_back(video(id, "transcribing", "0.0", "正在转写文案..."));
    }
    if (points > 2) lines.push_back(task_progress(task, 0.6f));
    return lines;
  }
};

// The cases sit on or near a half after multiplying by 100 in float. 0.125f gives 12.5, a tie that
// goes to the even 12; 0.545f and 0.575f give 54.5 and 57.5, which become 54 and 58; 0.295f falls
// just short of 29.5 and becomes 29.
TEST(RecognitionMessage, PercentInSinglePrecisionHalvesToEven) {
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0"},    {0.125f, "12"}, {0.295f, "29"}, {0.545f, "54"}, {0.575f, "58"},
      {0.456f, "46"}, {0.135f, "14"}, {1.0f, "100"},  {0.005f, "0"},
  };
  for (const auto& [p, n] : cases) EXPECT_EQ(recognition_message(p), std::string("正在转写文案... ") + n + "%") << p;
}

TEST_F(Pipeline, ReportsEachStepSendsTheUsersSettingsAndRemovesTheWav) {
  settings_ready();
  install_placeholder_model();
  answer_with([](const std::string&) {
    std::string out;
    // Four progress events come before the success, each of which must turn into one video event
    // below.
    for (const char* p : {"0.125", "0.295", "0.545", "0.575"})
      out += sse(std::string(R"({"status":"processing","progress":)") + p + "}");
    return out + sse_success("hello there", 2500);
  });
  const fs::path video_path = home.dir() / "clips" / "one.mp4";
  fs::create_directories(video_path.parent_path());
  make_test_clip(video_path);

  auto answer = transcribe(video_path, "v1");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(dump_json(*answer), R"({"video_id":"v1","text":"hello there","duration_ms":2500})");

  const fs::path wav = temp() / "v1.wav";
  // Comparing the whole list also proves that the service was asked exactly once.
  EXPECT_EQ(recognition_bodies(), std::vector<std::string>{R"({"audio_path":")" + wav.string() +
                                                           R"(","language":"auto","num_threads":8,"use_gpu":false})"});
  // The run removes its file but leaves the folder in place.
  EXPECT_FALSE(fs::exists(wav));
  EXPECT_TRUE(fs::is_directory(temp()));

  const data::Task task = only_task();
  EXPECT_EQ(task.status, data::TaskStatus::completed());
  EXPECT_EQ(task.result, "hello there");
  EXPECT_EQ(task.progress, 1.0f);
  const auto& kind = std::get<data::TaskType::VideoTranscription>(task.task_type.value);
  EXPECT_EQ(kind.video_path, video_path.string());
  EXPECT_EQ(kind.video_name, "one.mp4");

  // Order counts: the service's progress follows the 0.6 step, and the task's completion comes
  // before the video's last report.
  std::vector<std::string> expected = events_before_failure(task.id, 3);
  expected.push_back(video("v1", "transcribing", "0.125", "正在转写文案... 12%"));
  expected.push_back(video("v1", "transcribing", "0.295", "正在转写文案... 29%"));
  expected.push_back(video("v1", "transcribing", "0.545", "正在转写文案... 54%"));
  expected.push_back(video("v1", "transcribing", "0.575", "正在转写文案... 58%"));
  expected.push_back(task_completed(task.id, "hello there"));
  expected.push_back(video_completed("v1", "hello there"));
  EXPECT_EQ(timeline->take(), expected);
}

// None of these paths leads to a video, so each run fails, but its task already carries the name.
// A backslash separates parts as a slash does, and a path ending in a slash gives an empty name.
TEST_F(Pipeline, TaskNameIsThePathsLastPart) {
  settings_ready();
  const std::pair<std::string, std::string> cases[] = {
      {"plain.mp4", "plain.mp4"}, {"a\\b\\c.mp4", "c.mp4"}, {"dir/", ""}};
  for (const auto& [path, name] : cases) {
    ASSERT_FALSE(transcribe(path, "v1").ok());
    auto kind = std::get<data::TaskType::VideoTranscription>(data::task_queue().list_history().front().task_type.value);
    EXPECT_EQ(kind.video_path, path);
    EXPECT_EQ(kind.video_name, name) << path;
  }
}

// Each failure: its text, the events up to it, the failed task, and what stays in
// the temporary folder.
TEST_F(Pipeline, FailuresAnswerTheirTextAfterTheirEventsAndFailTheTask) {
  make_test_clip(home.dir() / "clip.mp4");
  const fs::path clip = home.dir() / "clip.mp4";
  const fs::path wav = temp() / "v1.wav";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    fs::path video;
    std::string text;  // whole text, or its start when `prefix_only`
    bool prefix_only;
    int points;  // how many progress points came before the failure
    bool wav_left;
  };
  // The order of the cases matters, since what one arranges stays for the next. The first needs
  // settings that are not ready; the second readies them, which lets the third get as far as the
  // missing model; the fourth installs the model, which the fifth needs to reach the closed port.
  // A failure after extraction leaves the WAV file, while a missing video never makes one.
  Case cases[] = {
      {"settings not ready", [] {}, clip, "配置管理器未初始化", false, 2, true},
      {"missing video", [this] { settings_ready(); }, home.dir() / "gone.mp4",
       "音频提取失败: 文件不存在: " + (home.dir() / "gone.mp4").string(), false, 1, false},
      {"no model", [] {}, clip, "语音识别模型未安装，请先在设置页下载模型", false, 2, true},
      {"an error event",
       [this] {
         install_placeholder_model();
         answer_with([](const std::string&) { return sse(R"({"status":"error","error":"模型崩溃"})"); });
       },
       clip, "转写失败: 转写失败: 模型崩溃", false, 3, true},
      {"service down",
       [&] {
         // The port is picked at run time, so only the text before it can be compared.
         core::services::ServiceSettings ports;
         ports.speech_service_port = static_cast<std::uint16_t>(closed_port());
         install_settings(ports);
       },
       clip, "转写失败: 转写失败: 请求 ASR 服务失败 (URL: http://127.0.0.1:", true, 3, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the WAV file an earlier case left, which would otherwise be taken for this one's.
    fs::remove_all(temp());
    c.arrange();
    auto answer = transcribe(c.video, "v1");
    ASSERT_FALSE(answer.ok());
    if (c.prefix_only)
      EXPECT_EQ(answer.error().rfind(c.text, 0), 0u) << answer.error();
    else
      EXPECT_EQ(answer.error(), c.text);
    // The newest task comes first, so this is the one the current case made.
    const data::Task task = data::task_queue().list_history().front();
    EXPECT_EQ(task.status, data::TaskStatus::failed(answer.error()));
    std::vector<std::string> expected = events_before_failure(task.id, c.points);
    expected.push_back(task_failed(task.id, answer.error()));
    EXPECT_EQ(timeline->take(), expected);
    EXPECT_EQ(fs::exists(wav), c.wav_left);
  }
}

TEST_F(Pipeline, UnsafeIdsAreRefusedBeforeAnyFileIsWritten) {
  settings_ready();
  install_placeholder_model();
  make_test_clip(home.dir() / "clip.mp4");
  // Made up front because is_empty below throws on a path that does not exist.
  fs::create_directories(temp());
  // The explicit length of 5 keeps the NUL and the x after it; without it the string would end at
  // "nul" and be an ordinary id.
  for (const std::string& id : std::vector<std::string>{"../../x", "a/b", std::string("nul\0x", 5)}) {
    auto answer = transcribe(home.dir() / "clip.mp4", id);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "无效的视频 ID: " + id);
    const data::Task task = data::task_queue().list_history().front();
    // The task is added and then fails with no progress event before it, so the id is refused
    // ahead of the first step.
    EXPECT_EQ(timeline->take(), std::vector<std::string>{task_failed(task.id, answer.error())});
  }
  EXPECT_FALSE(fs::exists(home.root() / "x.wav"));
  EXPECT_FALSE(fs::exists(home.dir() / "data" / "x.wav"));
  EXPECT_TRUE(fs::is_empty(temp()));
  EXPECT_TRUE(recognition_bodies().empty());
}

// Two runs with one id at once: the second waits for the first to finish with
// the file, so each recognises its own audio and no request overlaps.
TEST_F(Pipeline, OneIdTwiceAtOnceKeepsEachRunsAudio) {
  settings_ready();
  install_placeholder_model();
  make_test_clip(home.dir() / "short.mp4", 1.0);
  make_test_clip(home.dir() / "long.mp4", 2.0);
  // The audio each clip gives, extracted apart.
  fs::create_directories(home.dir() / "apart");
  for (const char* name : {"short", "long"}) {
    // Reference audio for each clip, written outside the temporary folder so that neither run can
    // touch it. The comparison below relies on the same clip giving the same bytes each time.
    auto extracted = core::media::extract_audio(kRealTools, home.dir() / (std::string(name) + ".mp4"),
                                                home.dir() / "apart" / (std::string(name) + ".wav"));
    ASSERT_TRUE(extracted.ok()) << extracted.error().text();
  }
  answer_with([](const std::string& body) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // room for the other run to interfere
    const fs::path wav = requested_audio(body);
    // Looked up after the pause, so a file removed by the other run shows as an error and one
    // overwritten by it shows as a wrong digest.
    if (!fs::exists(wav)) return sse(R"({"status":"error","error":"no audio"})");
    return sse_success(wav_digest(wav), 1);
  });

  // Either run may go first. Each answer is compared with its own clip, so the result does not
  // depend on which one does.
  auto first = std::async(std::launch::async, [&] { return transcribe(home.dir() / "short.mp4", "same"); });
  auto second = std::async(std::launch::async, [&] { return transcribe(home.dir() / "long.mp4", "same"); });
  auto a = first.get();
  auto b = second.get();
  ASSERT_TRUE(a.ok()) << a.error();
  ASSERT_TRUE(b.ok()) << b.error();
  EXPECT_EQ(a->at("text"), wav_digest(home.dir() / "apart" / "short.wav"));
  EXPECT_EQ(b->at("text"), wav_digest(home.dir() / "apart" / "long.wav"));
  EXPECT_NE(a->at("text"), b->at("text"));
  // Shows that the second run's request waited, rather than merely happening to read the right
  // file.
  EXPECT_EQ(most_in_flight.load(), 1);
  EXPECT_FALSE(fs::exists(temp() / "same.wav"));
}

TEST_F(Pipeline, ALeftoverWavIsReplacedByTheNextRun) {
  settings_ready();
  install_placeholder_model();
  make_test_clip(home.dir() / "clip.mp4");
  write_file(temp() / "v1.wav", "left by a failed run");
  // Taken before the run, which replaces the file and then removes it.
  const std::string leftover = wav_digest(temp() / "v1.wav");
  answer_with([](const std::string& body) { return sse_success(wav_digest(requested_audio(body)), 1); });
  auto answer = transcribe(home.dir() / "clip.mp4", "v1");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_NE(answer->at("text"), leftover);
  // std::stoul stops at the colon, so this reads only the length in the digest. The leftover text
  // is 20 bytes long and would give 20.
  EXPECT_GT(std::stoul(answer->at("text").get<std::string>()), 1000u);  // a real WAV's length
}

}  // namespace
}  // namespace pelmora::testing
