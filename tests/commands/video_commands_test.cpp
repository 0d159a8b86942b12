#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>

#include "core/media/probes.hpp"
#include "ipc/events.hpp"
#include "support/call_command.hpp"
#include "support/eventually.hpp"
#include "support/media_clips.hpp"
#include "support/media_tools.hpp"
#include "support/recording_event_sink.hpp"
#include "support/run_pelmora.hpp"
#include "support/scripts.hpp"
#include "support/temp_home.hpp"
#include "utils/text/base64.hpp"
#include "utils/text/text.hpp"

namespace pelmora::commands {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::MediaToolsPath;
using testing::TempHome;

const core::media::FfmpegPaths kRealTools{"/usr/bin/ffmpeg", "/usr/bin/ffprobe"};

class VideoCommands : public ::testing::Test {
 protected:
  // The sink is global to the process, so it is set for each test and taken away in TearDown;
  // otherwise a later test's events would land in this recorder.
  void SetUp() override { ipc::set_event_sink(events); }
  void TearDown() override { ipc::set_event_sink(nullptr); }

  fs::path temp() const { return home.root() / "temp"; }
  // One string per event, in the order recorded, so a single vector comparison checks the names,
  // the payloads, the order and that nothing else was sent.
  std::vector<std::string> event_lines() const {
    std::vector<std::string> lines;
    for (const auto& [name, payload] : events->events()) lines.push_back(name + " " + dump_json(payload));
    return lines;
  }
  ipc::Answer extract(const fs::path& video, const std::string& id) {
    return call_command("extract_audio", dump_json(Json{{"videoPath", video.string()}, {"videoId", id}}));
  }

  // Must stay the first member: tools is built from home.dir(), and members are initialised in the
  // order of declaration.
  TempHome home;
  MediaToolsPath tools{home.dir() / "work", home.dir() / "bin", true};
  std::shared_ptr<testing::RecordingEventSink> events = std::make_shared<testing::RecordingEventSink>();
};

// Compared as dumped text, so the key order and "0.0" rather than "0" are part of the expectation.
// Both constants fit only the id "v1".
const std::string kStarted =
    R"(video-process-progress {"video_id":"v1","stage":"extracting_audio","progress":0.0,"message":"正在提取音频..."})";
const std::string kFinished =
    R"(video-process-progress {"video_id":"v1","stage":"extracting_audio","progress":1.0,"message":"音频提取完成"})";

TEST_F(VideoCommands, ExtractAudioWritesA16kMonoWavAndReportsBothEnds) {
  testing::make_test_clip(home.dir() / "clip.mp4");
  auto answer = extract(home.dir() / "clip.mp4", "v1");
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json((temp() / "v1.wav").string()));
  // Probes the file itself: a WAV with the wrong rate or channel count would still give the right
  // path as the answer.
  auto audio = core::media::probe_audio_info(kRealTools, temp() / "v1.wav");
  ASSERT_TRUE(audio.ok()) << audio.error().text();
  EXPECT_EQ(audio->codec, "pcm_s16le");
  EXPECT_EQ(audio->sample_rate, 16000u);
  EXPECT_EQ(audio->channels, 1u);
  EXPECT_EQ(event_lines(), (std::vector<std::string>{kStarted, kFinished}));

  // The same id again replaces the file.
  fs::resize_file(temp() / "v1.wav", 10);
  // The file was just cut to 10 bytes, so a size above 10 afterwards proves that the second run
  // wrote it again instead of keeping what was there.
  ASSERT_TRUE(extract(home.dir() / "clip.mp4", "v1").ok());
  EXPECT_GT(fs::file_size(temp() / "v1.wav"), 10u);
}

// The start event goes out before FFmpeg and the input are checked, so a failure leaves a start
// without a finish. A listener learns of the failure from the command's answer, not from an event.
TEST_F(VideoCommands, ExtractAudioFailuresAfterTheStartReportOnlyTheStart) {
  auto missing = extract(home.dir() / "gone.mp4", "v1");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "文件不存在: " + (home.dir() / "gone.mp4").string());
  EXPECT_EQ(event_lines(), std::vector<std::string>{kStarted});

  // Without this the second comparison would also see the first run's start event.
  events->clear();
  ::setenv("PATH", (home.dir() / "bin").c_str(), 1);
  // The input is still missing, yet the answer now names FFmpeg: the tool check comes before the
  // file check.
  auto no_ffmpeg = extract(home.dir() / "gone.mp4", "v1");
  ASSERT_FALSE(no_ffmpeg.ok());
  EXPECT_EQ(no_ffmpeg.error(), "FFmpeg 不可用: 请确保 FFmpeg 已安装或位于 tools 目录");
  EXPECT_EQ(event_lines(), std::vector<std::string>{kStarted});
}

TEST_F(VideoCommands, ExtractAudioRefusesIdsThatLeaveTheTemporaryFolder) {
  testing::make_test_clip(home.dir() / "clip.mp4");
  // The last id needs its explicit length: built from the plain literal, the string would end at
  // the NUL and become the harmless "nul". With 5 it holds n, u, l, NUL and x.
  for (const std::string& id : std::vector<std::string>{"../escaped", "/tmp/abs", "a/b", std::string("nul\0x", 5)}) {
    auto answer = extract(home.dir() / "clip.mp4", id);
    ASSERT_FALSE(answer.ok()) << id;
    EXPECT_EQ(answer.error(), "无效的视频 ID: " + id);
  }
  // Unlike a missing file, a refused id does not even send the start event, so the id is checked
  // first.
  EXPECT_TRUE(events->events().empty());
  EXPECT_TRUE(!fs::exists(temp()) || fs::is_empty(temp()));  // the data root's set-up may have made it
  // "../escaped" with ".wav" added and joined to root/temp would be root/escaped.wav, the place
  // looked at here.
  EXPECT_FALSE(fs::exists(home.root() / "escaped.wav"));
}

TEST_F(VideoCommands, CleanupOfAMissingFolderAnswersNullTwice) {
  // The second round runs on what the first left behind, so an already absent folder must count as
  // success, and cleaning must not create it.
  for (int i = 0; i < 2; ++i) {
    auto answer = call_command("cleanup_temp_files");
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, Json(nullptr));
  }
  EXPECT_FALSE(fs::exists(temp()));
}

// An FFmpeg that has written its WAV file and then waits on a FIFO: the run is
// in progress while the cleanup comes.
TEST_F(VideoCommands, CleanupKeepsTheWavOfARunningExtraction) {
  const fs::path fifo = home.dir() / "hold";
  const fs::path started = home.dir() / "started";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The script answers the "-version" check at once, or that check would block on the FIFO. The
  // empty loop walks through the arguments and leaves the final one, the output path, in "last";
  // the redirection then creates that file empty.
  tools.stand_in("ffmpeg",
                 "case \"$1\" in -version) exit 0;; esac\n"
                 "for last; do :; done\n"
                 ": > \"$last\"\n"
                 "touch '" +
                     started.string() +
                     "'\n"
                     "cat '" +
                     fifo.string() + "' > /dev/null\n");
  testing::write_file(home.dir() / "in.mp4", "stand-in video");
  // One stray file at the top and one in a subfolder, to show that cleaning goes below the first
  // level while held.wav stays.
  testing::write_file(temp() / "old.wav", "left over");
  testing::write_file(temp() / "folder" / "old.wav", "left over");

  // Needs its own thread: the call returns only after the FIFO is released further down.
  auto running = std::async(std::launch::async, [&] { return extract(home.dir() / "in.mp4", "held"); });
  ASSERT_TRUE(testing::eventually([&] { return fs::exists(started); }));

  // Has to answer while the extraction is still held; a cleanup that waited for it would never
  // return, as the FIFO is opened only afterwards.
  auto cleaned = call_command("cleanup_temp_files");
  ASSERT_TRUE(cleaned.ok()) << cleaned.error();
  EXPECT_EQ(*cleaned, Json(nullptr));
  EXPECT_TRUE(fs::exists(temp() / "held.wav"));
  EXPECT_FALSE(fs::exists(temp() / "old.wav"));
  EXPECT_FALSE(fs::exists(temp() / "folder"));

  // Opening the write end releases the blocked cat, and closing it gives cat the end of the file,
  // so the script exits with 0.
  std::ofstream(fifo).close();  // lets the stand-in finish
  auto answer = running.get();
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, Json((temp() / "held.wav").string()));
  EXPECT_TRUE(fs::exists(temp() / "held.wav"));

  // The protection lasts only as long as the run: with the answer in, held.wav goes like any other
  // file, and the emptied folder with it.
  ASSERT_TRUE(call_command("cleanup_temp_files").ok());  // nothing in use any more
  EXPECT_FALSE(fs::exists(temp()));
}

TEST_F(VideoCommands, GenerateThumbnailAnswersBase64Png) {
  testing::make_test_clip(home.dir() / "clip.avi");
  auto answer = call_command("generate_thumbnail", dump_json(Json{{"videoPath", (home.dir() / "clip.avi").string()}}));
  ASSERT_TRUE(answer.ok()) << answer.error();
  auto png = from_base64(answer->get<std::string>());
  ASSERT_TRUE(png);
  // The clips from make_test_clip are 160 pixels wide, so a width of 320 shows that the picture is
  // scaled and not passed on at its own size.
  EXPECT_EQ(testing::png_size(*png), std::make_pair(320u, 240u));

  auto missing = call_command("generate_thumbnail", dump_json(Json{{"videoPath", (home.dir() / "x.mp4").string()}}));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "文件不存在: " + (home.dir() / "x.mp4").string());
  EXPECT_TRUE(events->events().empty());
}

// The probe comes first: a frame beyond the limit is never decoded, and a run
// that draws nothing is a failure, never an empty thumbnail.
TEST_F(VideoCommands, GenerateThumbnailRefusesWhatItMustNotOrCannotDraw) {
  const fs::path huge = home.dir() / "huge.mov";
  testing::make_flat_frame_clip(huge, 8200, 8200);
  const fs::path brief = home.dir() / "brief.mp4";
  testing::make_test_clip(brief, 0.5);
  const fs::path sound = home.dir() / "sound.mp4";
  testing::make_sound_only_clip(sound);
  // Each clip fails at a different step: 8200 is 8 pixels over the limit of 8192, the half-second
  // clip has an acceptable size but yields no frame, and the sound-only file has no picture size
  // to check.
  const std::pair<fs::path, std::string> cases[] = {
      {huge, "视频画面 8200×8200 超过 8192×8192 像素的上限"},
      {brief, "没有得到画面"},
      {sound, "视频画面尺寸未知"},
  };
  for (const auto& [video, reason] : cases) {
    auto answer = call_command("generate_thumbnail", dump_json(Json{{"videoPath", video.string()}}));
    ASSERT_FALSE(answer.ok()) << video;
    EXPECT_EQ(answer.error(), "命令执行失败: 缩略图生成失败: " + reason);
  }
}

// The command's answer. One still reading a FIFO after its time is let go by
// writers that close at once (the reader sees the end of the file), so that a
// failure never hangs the suite.
ipc::Answer answer_unless_stuck(const std::string& command, const Json& args, const fs::path& fifo) {
  // Runs on another thread so that this one can stop waiting and release the reader.
  auto answer = std::async(std::launch::async, [&] { return call_command(command, dump_json(args)); });
  if (answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return answer.get();
  // Records the failure without leaving the function, so the loop below still frees the thread.
  ADD_FAILURE() << command << " still reads the FIFO";
  // Repeats because a command may open the FIFO more than once, and each open needs a writer of
  // its own.
  while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    // With O_NONBLOCK the open fails at once when nobody is reading, instead of blocking this
    // thread as well; the negative descriptor is then skipped.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return answer.get();
}

// Only regular files are handed to FFmpeg: a FIFO would hold it forever, and a
// device such as /dev/zero would feed it without end.
TEST_F(VideoCommands, MediaCommandsReadOnlyRegularFiles) {
  const fs::path fifo = home.dir() / "pipe.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path zero = home.dir() / "zero.mp4";
  // The link itself ends in .mp4, so the check must look at the file it points to, not at the name
  // or the link.
  fs::create_symlink("/dev/zero", zero);
  const fs::path folder = home.dir() / "folder.mov";
  fs::create_directory(folder);
  // Has no video extension and still gets the "not a regular file" text, so the file type is
  // judged before the format.
  const fs::path device = "/dev/null";

  const std::pair<std::string, std::function<Json(const std::string&)>> commands[] = {
      {"get_video_info",
       [](const std::string& path) {
         return Json{{"path", path}};
       }},
      {"generate_thumbnail",
       [](const std::string& path) {
         return Json{{"videoPath", path}};
       }},
      {"extract_audio",
       [](const std::string& path) {
         return Json{{"videoPath", path}, {"videoId", "v1"}};
       }},
  };
  for (const fs::path& input : {fifo, zero, folder, device}) {
    const std::string refusal = "不是普通文件: " + input.string();
    for (const auto& [command, args] : commands) {
      SCOPED_TRACE(command + " " + input.string());
      auto answer = answer_unless_stuck(command, args(input.string()), fifo);
      ASSERT_FALSE(answer.ok()) << answer->dump();
      EXPECT_EQ(answer.error(), refusal);
    }
    ::testing::internal::CaptureStderr();
    // The list command treats a bad path differently: it succeeds, leaves the entry out and writes
    // the reason to standard error, hence the separate check.
    auto listed = answer_unless_stuck("get_videos_info", Json{{"paths", {input.string()}}}, fifo);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(listed.ok()) << listed.error();
    EXPECT_EQ(*listed, Json::array());
    EXPECT_NE(err.find("获取视频信息失败 " + input.string() + ": " + refusal + "\n"), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(temp() / "v1.wav"));
}

TEST_F(VideoCommands, GetVideoInfoAnswersTheRecordOrTheText) {
  testing::make_test_clip(home.dir() / "clip.mov");
  testing::write_file(home.dir() / "notes.txt", "x");
  auto answer = call_command("get_video_info", dump_json(Json{{"path", (home.dir() / "clip.mov").string()}}));
  ASSERT_TRUE(answer.ok()) << answer.error();
  std::vector<std::string> keys;
  for (const auto& [key, value] : answer->items()) keys.push_back(key);
  // The order counts too, and it is not alphabetical, so this also fails if Json stops keeping
  // keys in the order of insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "path", "name", "duration_ms", "duration_str", "size_bytes",
                                            "size_str", "width", "height", "thumbnail"}));
  EXPECT_EQ((*answer)["name"], "clip.mov");

  // The file exists and is a regular one, so only its format is left to be refused.
  auto text = call_command("get_video_info", dump_json(Json{{"path", (home.dir() / "notes.txt").string()}}));
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), "不支持的视频格式");
}

TEST_F(VideoCommands, GetVideosInfoLeavesOutAFailedFileAndNamesItOnStandardError) {
  testing::make_test_clip(home.dir() / "a.mp4");
  testing::make_test_clip(home.dir() / "c.mp4");
  const std::string missing = (home.dir() / "b.mp4").string();
  // The missing file sits in the middle, to show that the records after it are still read and keep
  // the order of the request.
  Json paths = Json::array({(home.dir() / "a.mp4").string(), missing, (home.dir() / "c.mp4").string()});
  ::testing::internal::CaptureStderr();
  auto answer = call_command("get_videos_info", dump_json(Json{{"paths", paths}}));
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_EQ(answer->size(), 2u);
  EXPECT_EQ((*answer)[0]["path"], paths[0]);
  EXPECT_EQ((*answer)[1]["path"], paths[2]);
  // The ids are compared as strings, so they must rise in text order, not just as numbers.
  EXPECT_LT((*answer)[0]["id"].get<std::string>(), (*answer)[1]["id"].get<std::string>());
  EXPECT_NE(err.find("获取视频信息失败 " + missing + ": 文件不存在: " + missing + "\n"), std::string::npos) << err;

  auto none = call_command("get_videos_info", R"({"paths":[]})");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, Json::array());
}

TEST_F(VideoCommands, GetVideosInfoNeedsAnFfmpegThatRunsEvenForNoPaths) {
  const std::string tail = "\n\n下载地址: https://ffmpeg.org/download.html";
  ::setenv("PATH", (home.dir() / "bin").c_str(), 1);
  // Both lists get the same error, so FFmpeg is checked before the paths are looked at: otherwise
  // the empty list would answer [] and the missing file would merely be skipped.
  for (const char* args : {R"({"paths":[]})", R"({"paths":["/nowhere/a.mp4"]})"}) {
    auto absent = call_command("get_videos_info", args);
    ASSERT_FALSE(absent.ok());
    // The prefix appears twice because the lookup's own message, which already carries it, is
    // wrapped again. A tool that is found but fails has no such inner message, so its text further
    // down has it once.
    EXPECT_EQ(absent.error(),
              "FFmpeg 不可用: FFmpeg 不可用: 请确保 FFmpeg 已安装或位于 tools 目录。请确保系统已安装 FFmpeg 并添加到 "
              "PATH 环境变量中。" +
                  tail);
  }
  // Found in the development folder, but "-version" fails.
  testing::write_shell_script(home.dir() / "work" / "tools" / "ffmpeg", "exit 1");
  for (const char* args : {R"({"paths":[]})", R"({"paths":["/nowhere/a.mp4"]})"}) {
    auto broken = call_command("get_videos_info", args);
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error(), "FFmpeg 不可用: 请确保系统已安装 FFmpeg 并添加到 PATH 环境变量中。" + tail);
  }
}

TEST_F(VideoCommands, GetVideosInfoThroughTheExecutable) {
  testing::make_test_clip(home.dir() / "a.mp4");
  const std::string missing = (home.dir() / "gone.mp4").string();
  auto run = testing::invoke_pelmora("get_videos_info",
                                     dump_json(Json{{"paths", {(home.dir() / "a.mp4").string(), missing}}}));
  // One unreadable path among several does not fail the run: the exit code stays 0.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  auto answer = Json::parse(run.out);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0]["name"], "a.mp4");
  EXPECT_EQ(answer[0]["width"], 160);
  EXPECT_NE(run.err.find("获取视频信息失败 " + missing + ": 文件不存在: " + missing + "\n"), std::string::npos)
      << run.err;
}

// The page asks once per file: one run of the app looks for FFmpeg and tries it once,
// however many calls follow (counting stand-ins before the real tools on the search path).
TEST_F(VideoCommands, GetVideosInfoChecksFfmpegOncePerRunOfTheApp) {
  testing::make_test_clip(home.dir() / "a.mp4");
  testing::make_test_clip(home.dir() / "b.mp4");
  const fs::path versions = home.dir() / "versions";
  for (const char* name : {"ffmpeg", "ffprobe"})
    tools.stand_in(name, std::string("[ \"$1\" = -version ] && echo ") + name + " >> '" + versions.string() +
                             "'\nexec /usr/bin/" + name + " \"$@\"");
  const std::string a = dump_json(Json{{"paths", {(home.dir() / "a.mp4").string()}}});
  const std::string b = dump_json(Json{{"paths", {(home.dir() / "b.mp4").string()}}});

  auto one = testing::run_pelmora({"--invoke", "get_videos_info", a});
  ASSERT_EQ(one.exit_code, 0) << one.err;
  const std::string checked_once = testing::read_file(versions);
  EXPECT_FALSE(checked_once.empty());

  // The log is appended to, so it has to start afresh to hold the second run's checks alone.
  fs::remove(versions);
  auto three = testing::run_pelmora({"--invoke", "get_videos_info", a, "get_videos_info", b, "get_videos_info", a});
  ASSERT_EQ(three.exit_code, 0) << three.err;
  std::vector<std::string> names;
  // The executable prints one JSON line per call, with the answer under "ok"; here that is a list
  // of one record.
  for (const auto& line : split_lines(three.out)) names.push_back(Json::parse(std::string(line))["ok"][0]["name"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"a.mp4", "b.mp4", "a.mp4"}));
  // Three calls leave the same log as one, so the later calls reused the first one's check.
  EXPECT_EQ(testing::read_file(versions), checked_once);
}

}  // namespace
}  // namespace pelmora::commands
