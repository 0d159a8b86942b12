#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/call_command.hpp"
#include "support/loopback_server.hpp"
#include "support/media_clips.hpp"
#include "support/stand_in.hpp"
#include "support/temp_home.hpp"
#include "utils/environment.hpp"
#include "utils/json.hpp"

namespace pelmora::core::media {
namespace {

namespace fs = std::filesystem;
using testing::TempHome;
using testing::write_file;

const std::string kModelMissing = "转写失败: 模型文件不存在: SenseVoice 模型未安装，请先在设置页下载模型";

// A temporary folder of our own, a download service that copies a prepared file
// to the asked path, and a speech service with a scripted transcript.
class Extraction : public ::testing::Test {
 protected:
  // TMPDIR moves the command's work folder under this test's own home, so its files can be checked
  // by name.
  void SetUp() override {
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    // Copies whatever source holds when the request comes, so a test must prepare that file before
    // it calls extract(). Overwriting is allowed because a test may extract to the same name
    // twice.
    download.server().Post("/download", [this](const httplib::Request& req, httplib::Response& res) {
      auto body = SortedJson::parse(req.body);
      fs::copy_file(source, body["path"].get<std::string>(), fs::copy_options::overwrite_existing);
      res.set_content(R"({"status":"success"})", "application/json");
    });
    // One event with the whole text, then the closing [DONE]. The transcript is read at each
    // request, so a test can change it between two runs.
    speech.server().Post("/transcribe", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content("data: " + dump_json(Json{{"status", "success"}, {"text", transcript}}) + "\n\ndata: [DONE]\n\n",
                      "text/event-stream");
    });
    download.start();
    speech.start();
    Environment env;
    env.data_services.local_service_base = download.base_url();
    env.asr_service_port = static_cast<std::uint16_t>(speech.port());
    set_environment(env);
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

  // Must stay the first member: tmp, work and source are built from it in declaration order.
  TempHome home;
  fs::path tmp = home.dir() / "tmp";
  // The folder name ends in the effective user id, for example pelmora-1000 for user 1000.
  fs::path work = tmp / ("pelmora-" + std::to_string(::geteuid()));
  fs::path source = home.dir() / "source.mp4";
  std::string transcript = "一二三四五六七八九十";  // ten characters, 30 bytes
  testing::StandIn download;
  testing::LoopbackServer speech;
};

TEST_F(Extraction, DownloadsConvertsAndTranscribes) {
  testing::make_test_clip(source);
  install_placeholder_model();
  auto run = extract("http://cdn.test/v.mp4", "clip");
  ASSERT_TRUE(run.answer.ok()) << run.answer.error();
  EXPECT_EQ(*run.answer, Json(transcript));
  EXPECT_EQ(run.err,
            "[Extract] 开始处理: clip\n"
            "[Extract] 正在通过 Python 助手下载视频...\n"
            "[Extract] 正在提取音频...\n"
            "[Extract] 正在转写音频...\n"
            "[Extract] 完成! 文案长度: 30\n");
  // The video and the audio both stay in the work folder after a successful run.
  EXPECT_TRUE(fs::exists(work / "clip.mp4"));
  EXPECT_TRUE(fs::exists(work / "clip.wav"));
  auto seen = download.seen_at("/download");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, dump_json(Json{{"path", (work / "clip.mp4").string()}, {"url", "http://cdn.test/v.mp4"}}));

  // An empty transcript, as from a silent clip, is a success with an empty text and not an error.
  transcript = "";
  auto empty = extract("http://cdn.test/v.mp4", "clip");
  ASSERT_TRUE(empty.answer.ok());
  EXPECT_EQ(*empty.answer, Json(""));
  EXPECT_NE(empty.err.find("[Extract] 完成! 文案长度: 0\n"), std::string::npos);
}

TEST_F(Extraction, WorkFileNamesFollowTheFilename) {
  testing::make_test_clip(source);
  // The video name is the given name plus .mp4, and the audio name replaces just that last
  // extension, so a.b keeps its own dot. With the suffix added, .. becomes the ordinary file name
  // ...mp4 and no longer means the parent folder.
  for (auto [filename, video, audio] :
       {std::tuple{"a.b", "a.b.mp4", "a.b.wav"}, std::tuple{"..", "...mp4", "...wav"}}) {
    auto run = extract("http://cdn.test/v.mp4", filename);
    ASSERT_FALSE(run.answer.ok());
    // Without a speech model the files are made first and then stay.
    EXPECT_EQ(run.answer.error(), kModelMissing);
    EXPECT_TRUE(fs::exists(work / video)) << filename;
    EXPECT_TRUE(fs::exists(work / audio)) << filename;
  }
  // An empty name gives ".mp4", which has no extension and so is no video file.
  auto empty = extract("http://cdn.test/v.mp4", "");
  ASSERT_FALSE(empty.answer.ok());
  EXPECT_EQ(empty.answer.error(), "音频提取失败: 不支持的视频格式: unknown，支持的格式: mp4, mov, avi, mkv, webm");
  EXPECT_TRUE(fs::exists(work / ".mp4"));
  EXPECT_FALSE(fs::exists(work / ".mp4.wav"));
}

// Names with a slash or a NUL byte are refused.
TEST_F(Extraction, FilenamesThatWouldLeaveTheWorkFolderAreRefused) {
  testing::make_test_clip(source);
  // The last name is built with an explicit length of 7 because the constructor would otherwise
  // stop at the NUL and leave the harmless name nul.
  for (const std::string& filename :
       std::vector<std::string>{"../escape", "/tmp/absolute", "sub/name", std::string("nul\0/..", 7)}) {
    auto run = extract("http://cdn.test/v.mp4", filename);
    ASSERT_FALSE(run.answer.ok());
    EXPECT_EQ(run.answer.error(), "无效的文件名: " + filename);
  }
  // The refusal comes before the first step: nothing is requested and the work folder is not even
  // created.
  EXPECT_TRUE(download.seen().empty());
  EXPECT_FALSE(fs::exists(tmp / "escape.mp4"));
  EXPECT_FALSE(fs::exists(work));
}

TEST_F(Extraction, FailuresByStep) {
  // The download fails: no audio step runs.
  Environment env = *environment();
  // Nothing listens on this port, so the connection is refused at once and no time limit is
  // involved.
  env.data_services.local_service_base = "http://127.0.0.1:" + std::to_string(testing::closed_port());
  set_environment(env);
  auto down = extract("http://cdn.test/v.mp4", "x");
  ASSERT_FALSE(down.answer.ok());
  EXPECT_EQ(down.answer.error().rfind("下载失败: 网络请求失败: 连接 Python 下载服务失败: ", 0), 0u)
      << down.answer.error();
  EXPECT_EQ(down.err.find("正在提取音频"), std::string::npos);
  EXPECT_FALSE(fs::exists(work / "x.wav"));

  // What was downloaded is no video.
  env.data_services.local_service_base = download.base_url();
  set_environment(env);
  // The download itself succeeds and the audio step fails on the content. That comes before the
  // model is looked for, so no placeholder model is needed.
  write_file(source, "not a video at all");
  auto broken = extract("http://cdn.test/v.mp4", "broken");
  ASSERT_FALSE(broken.answer.ok());
  // The prefix appears more than once because each layer adds its own to the message it passes on.
  // The checks below want this exact nesting, followed by some detail of the failure.
  const std::string nested = "音频提取失败: 音频提取失败: 命令执行失败: 音频提取失败: ";
  EXPECT_EQ(broken.answer.error().rfind(nested, 0), 0u) << broken.answer.error();
  EXPECT_GT(broken.answer.error().size(), nested.size());
}

TEST_F(Extraction, NoFfmpegAnswersBeforeAnyDownload) {
  fs::create_directories(home.dir() / "empty-bin");
  // The error names two places for FFmpeg, the installed one and a tools folder. An empty PATH
  // folder rules out the first, and the move to the temporary home takes the working folder away
  // from any tools folder.
  ASSERT_EQ(::chdir(home.dir().c_str()), 0);
  ::setenv("PATH", (home.dir() / "empty-bin").c_str(), 1);
  auto run = extract("http://cdn.test/v.mp4", "x");
  ASSERT_FALSE(run.answer.ok());
  EXPECT_EQ(run.answer.error(), "FFmpeg 不可用: FFmpeg 不可用: 请确保 FFmpeg 已安装或位于 tools 目录");
  EXPECT_TRUE(download.seen().empty());
  EXPECT_FALSE(fs::exists(work));
  // The log stops after the opening line, so the check for FFmpeg comes before the download is
  // announced.
  EXPECT_EQ(run.err, "[Extract] 开始处理: x\n");
}

TEST_F(Extraction, ArgumentsAreRequiredTexts) {
  auto missing = testing::call_command("extract_zaliqo_content", R"({"url":"http://x"})");
  ASSERT_FALSE(missing.ok());
  // Only the prefix with the argument's name is fixed; the wording after it is left open.
  EXPECT_EQ(missing.error().rfind("invalid args `filename` for command `extract_zaliqo_content`: ", 0), 0u);
  EXPECT_TRUE(download.seen().empty());
}

}  // namespace
}  // namespace pelmora::core::media
