#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "core/services/service_settings.hpp"
#include "support/call_command.hpp"
#include "support/eventually.hpp"
#include "support/loopback_server.hpp"
#include "support/media_clips.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "utils/json/json.hpp"
#include "utils/system/environment.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::core::transcription {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;

const std::string kModelMissing = "转写失败: 模型文件不存在: SenseVoice 模型未安装，请先在设置页下载模型";

// A temporary folder of our own, a download service that copies a prepared file
// to the asked path, and a speech service with a scripted transcript.
class Extraction : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    download.server().Post("/download", [this](const httplib::Request& req, httplib::Response& res) {
      const fs::path target = SortedJson::parse(req.body)["path"].get<std::string>();
      if (write_download)
        write_download(target);
      else
        fs::copy_file(source, target, fs::copy_options::overwrite_existing);
      res.set_content(download_reply, "application/json");
    });
    speech.server().Post("/transcribe", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(heard_mutex);
        heard.push_back(SortedJson::parse(req.body)["audio_path"].get<std::string>());
      }
      if (speech_gate) speech_gate->wait();
      const Json reply = speech_failure.empty() ? Json{{"status", "success"}, {"text", transcript}}
                                                : Json{{"status", "error"}, {"error", speech_failure}};
      res.set_content("data: " + dump_json(reply) + "\n\ndata: [DONE]\n\n", "text/event-stream");
    });
    download.start();
    speech.start();
    Environment env;
    env.data_services.local_service_base = download.base_url();
    set_environment(env);
    services::ServiceSettings ports;
    ports.speech_service_port = static_cast<std::uint16_t>(speech.port());
    install_settings(ports);
  }

  void install_placeholder_model() {
    fs::path folder = home.root() / "models" / "asr" / "sense-voice";
    write_file(folder / "tokens.txt", "placeholder");
    write_file(folder / "model.onnx", "placeholder");
  }

  struct Run {
    ipc::Answer answer;
    std::string err;
  };
  Run extract(const std::string& url, const std::string& filename) {
    ::testing::internal::CaptureStderr();
    auto answer =
        testing::call_command("extract_zaliqo_content", dump_json(Json{{"url", url}, {"filename", filename}}));
    return Run{std::move(answer), ::testing::internal::GetCapturedStderr()};
  }

  // What the work folder holds, by name.
  std::vector<std::string> work_files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(work, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> heard_audio() {
    std::lock_guard lock(heard_mutex);
    return heard;
  }

  TempHome home;
  fs::path tmp = home.dir() / "tmp";
  fs::path work = tmp / ("pelmora-" + std::to_string(::geteuid()));
  fs::path source = home.dir() / "source.mp4";
  std::string transcript = "一二三四五六七八九十";  // ten characters, 30 bytes
  testing::StandIn download;
  testing::LoopbackServer speech;
  std::mutex heard_mutex;
  std::vector<std::string> heard;  // the audio paths the speech service was asked for
  std::unique_ptr<testing::Gate> speech_gate;
  // How the download service writes the file (default: a copy of `source`) and answers.
  std::function<void(const fs::path&)> write_download;
  std::string download_reply = R"({"status":"success"})";
  std::string speech_failure;  // non-empty: the speech service reports this error
};

TEST_F(Extraction, DownloadsConvertsAndTranscribes) {
  testing::make_test_clip(source);
  install_placeholder_model();
  auto run = extract("http://cdn.test/v.mp4", "clip");
  ASSERT_TRUE(run.answer.ok()) << run.answer.error();
  EXPECT_EQ(*run.answer, Json(transcript));
  // Its steps reach the caller through the progress callback, never standard error.
  EXPECT_EQ(run.err, "");
  auto seen = download.seen_at("/download");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, dump_json(Json{{"path", (work / "clip.mp4").string()}, {"url", "http://cdn.test/v.mp4"}}));
  EXPECT_EQ(heard_audio(), std::vector<std::string>{(work / "clip.wav").string()});
  // Both work files go once the call has its transcript.
  EXPECT_TRUE(fs::is_directory(work));
  EXPECT_EQ(work_files(), std::vector<std::string>{});

  transcript = "";
  auto empty = extract("http://cdn.test/v.mp4", "clip");
  ASSERT_TRUE(empty.answer.ok());
  EXPECT_EQ(*empty.answer, Json(""));
  EXPECT_EQ(empty.err, "");
}

TEST_F(Extraction, WorkFileNamesFollowTheFilename) {
  testing::make_test_clip(source);
  install_placeholder_model();
  for (auto [filename, video, audio] :
       {std::tuple{"a.b", "a.b.mp4", "a.b.wav"}, std::tuple{"..", "...mp4", "...wav"}}) {
    heard.clear();
    auto run = extract("http://cdn.test/v.mp4", filename);
    ASSERT_TRUE(run.answer.ok()) << run.answer.error();
    EXPECT_EQ(SortedJson::parse(download.seen().back().body)["path"], (work / video).string()) << filename;
    EXPECT_EQ(heard_audio(), std::vector<std::string>{(work / audio).string()}) << filename;
  }
  // An empty name gives ".mp4", which has no extension and so is no video file.
  auto empty = extract("http://cdn.test/v.mp4", "");
  ASSERT_FALSE(empty.answer.ok());
  EXPECT_EQ(empty.answer.error(), "音频提取失败: 不支持的视频格式: unknown，支持的格式: mp4, mov, avi, mkv, webm");
  EXPECT_EQ(SortedJson::parse(download.seen().back().body)["path"], (work / ".mp4").string());
  EXPECT_EQ(work_files(), std::vector<std::string>{});
}

// Whatever step fails, the call ends with an empty work folder: neither what the
// service wrote nor the WAV file stays.
TEST_F(Extraction, LeavesNothingInTheWorkFolderWhenAStepFails) {
  struct Case {
    const char* what;
    const char* source_bytes;    // what the download service writes; null: a real clip
    const char* download_reply;  // null: success
    bool model;
    const char* speech_failure;  // null: the speech service succeeds
    const char* answer_starts;
  };
  const Case cases[] = {
      {"download reported failed", nullptr, R"({"status":"error","error":"磁盘已满"})", true, nullptr,
       "下载失败: 网络请求失败: Python 下载服务执行失败: 磁盘已满"},
      {"no video", "not a video at all", nullptr, true, nullptr, "音频提取失败: "},
      {"no speech model", nullptr, nullptr, false, nullptr, kModelMissing.c_str()},
      {"speech service failed", nullptr, nullptr, true, "识别出错", "转写失败: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.source_bytes)
      write_file(source, c.source_bytes);
    else
      testing::make_test_clip(source);
    fs::remove_all(home.root() / "models");
    if (c.model) install_placeholder_model();
    download_reply = c.download_reply ? c.download_reply : R"({"status":"success"})";
    speech_failure = c.speech_failure ? c.speech_failure : "";
    auto run = extract("http://cdn.test/v.mp4", "clip");
    ASSERT_FALSE(run.answer.ok());
    EXPECT_EQ(run.answer.error().rfind(c.answer_starts, 0), 0u) << run.answer.error();
    EXPECT_EQ(work_files(), std::vector<std::string>{});
  }
}

// cleanup_temp_files also clears the work folder, but never under a running
// extraction: nothing while the service downloads into it (its temporary file
// bears no name of ours), then everything but the extraction's two files.
TEST_F(Extraction, CleanupClearsTheWorkFolderAroundARunningExtraction) {
  testing::make_test_clip(source);
  install_placeholder_model();
  fs::create_directories(work);
  write_file(work / "old.mp4", "left by a crash");
  write_file(work / "old.wav", "left by a crash");
  testing::Gate download_gate;
  std::atomic<bool> downloading{false};
  write_download = [&](const fs::path& target) {
    const fs::path partial = target.parent_path() / ".download-a1b2";
    fs::copy_file(source, partial);
    downloading = true;
    download_gate.wait();
    fs::rename(partial, target);
  };
  speech_gate = std::make_unique<testing::Gate>();
  auto run = std::async(std::launch::async, [] {
    return testing::call_command("extract_zaliqo_content", R"({"url":"http://cdn.test/v.mp4","filename":"clip"})");
  });

  ASSERT_TRUE(testing::eventually([&] { return downloading.load(); }));
  auto during_download = testing::call_command("cleanup_temp_files");
  ASSERT_TRUE(during_download.ok()) << during_download.error();
  EXPECT_EQ(work_files(), (std::vector<std::string>{".download-a1b2", "old.mp4", "old.wav"}));

  download_gate.open();
  ASSERT_TRUE(testing::eventually([&] { return !heard_audio().empty(); }));
  auto during_speech = testing::call_command("cleanup_temp_files");
  ASSERT_TRUE(during_speech.ok()) << during_speech.error();
  EXPECT_EQ(work_files(), (std::vector<std::string>{"clip.mp4", "clip.wav"}));

  speech_gate->open();
  auto answer = run.get();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json(transcript));
  EXPECT_EQ(work_files(), std::vector<std::string>{});
  // Cleaning an empty work folder, or none, is no error and keeps the folder.
  EXPECT_TRUE(testing::call_command("cleanup_temp_files").ok());
  EXPECT_TRUE(fs::is_directory(work));
  fs::remove(work);
  EXPECT_TRUE(testing::call_command("cleanup_temp_files").ok());
}

// Two calls for one name would share both work files, and each deletes them at
// its end: the second waits until the first is done.
TEST_F(Extraction, TwoCallsWithOneNameTakeTurns) {
  testing::make_test_clip(source);
  install_placeholder_model();
  testing::Gate first_download;
  std::atomic<int> downloads{0};
  write_download = [&](const fs::path& target) {
    if (++downloads == 1) first_download.wait();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  };
  auto call = [] {
    return testing::call_command("extract_zaliqo_content", R"({"url":"http://cdn.test/v.mp4","filename":"clip"})");
  };
  auto first = std::async(std::launch::async, call);
  ASSERT_TRUE(testing::eventually([&] { return downloads.load() == 1; }));
  auto second = std::async(std::launch::async, call);
  // Time enough for a second call that did not wait to reach the service.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(downloads.load(), 1);
  first_download.open();
  auto first_answer = first.get();
  auto second_answer = second.get();
  ASSERT_TRUE(first_answer.ok()) << first_answer.error();
  ASSERT_TRUE(second_answer.ok()) << second_answer.error();
  EXPECT_EQ(downloads.load(), 2);
  EXPECT_EQ(work_files(), std::vector<std::string>{});
}

TEST_F(Extraction, FilenamesThatWouldLeaveTheWorkFolderAreRefused) {
  testing::make_test_clip(source);
  for (const std::string& filename :
       std::vector<std::string>{"../escape", "/tmp/absolute", "sub/name", std::string("nul\0/..", 7)}) {
    auto run = extract("http://cdn.test/v.mp4", filename);
    ASSERT_FALSE(run.answer.ok());
    EXPECT_EQ(run.answer.error(), "无效的文件名: " + filename);
  }
  EXPECT_TRUE(download.seen().empty());
  EXPECT_FALSE(fs::exists(tmp / "escape.mp4"));
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(Extraction, FailuresByStep) {
  // The download fails: no audio step runs.
  Environment env = *environment();
  env.data_services.local_service_base = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  set_environment(env);
  auto down = extract("http://cdn.test/v.mp4", "x");
  ASSERT_FALSE(down.answer.ok());
  EXPECT_EQ(down.answer.error().rfind("下载失败: 网络请求失败: 连接 Python 下载服务失败: ", 0), 0u)
      << down.answer.error();
  EXPECT_EQ(down.err, "");
  EXPECT_FALSE(fs::exists(work / "x.wav"));

  // What was downloaded is no video.
  env.data_services.local_service_base = download.base_url();
  set_environment(env);
  write_file(source, "not a video at all");
  auto broken = extract("http://cdn.test/v.mp4", "broken");
  ASSERT_FALSE(broken.answer.ok());
  const std::string nested = "音频提取失败: 音频提取失败: 命令执行失败: 音频提取失败: ";
  EXPECT_EQ(broken.answer.error().rfind(nested, 0), 0u) << broken.answer.error();
  EXPECT_GT(broken.answer.error().size(), nested.size());
}

TEST_F(Extraction, NoFfmpegAnswersBeforeAnyDownload) {
  fs::create_directories(home.dir() / "empty-bin");
  ASSERT_EQ(::chdir(home.dir().c_str()), 0);
  ::setenv("PATH", (home.dir() / "empty-bin").c_str(), 1);
  auto run = extract("http://cdn.test/v.mp4", "x");
  ASSERT_FALSE(run.answer.ok());
  EXPECT_EQ(run.answer.error(), "FFmpeg 不可用: FFmpeg 不可用: 请确保 FFmpeg 已安装或位于 tools 目录");
  EXPECT_TRUE(download.seen().empty());
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(run.err, "");
}

TEST_F(Extraction, ArgumentsAreRequiredTexts) {
  auto missing = testing::call_command("extract_zaliqo_content", R"({"url":"http://x"})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().rfind("invalid args `filename` for command `extract_zaliqo_content`: ", 0), 0u);
  EXPECT_TRUE(download.seen().empty());
}

}  // namespace
}  // namespace pelmora::core::transcription
