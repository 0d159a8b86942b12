#include "core/media/video_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "core/media/thumbnail.hpp"
#include "support/log_tail.hpp"
#include "support/media_clips.hpp"
#include "support/media_tools.hpp"
#include "support/temp_home.hpp"
#include "utils/system/parallel_indices.hpp"
#include "utils/system/thread_priority.hpp"
#include "utils/text/base64.hpp"

namespace pelmora::core::media {
namespace {

namespace fs = std::filesystem;
using testing::MediaToolsPath;
using testing::png_size;
using testing::TempHome;

// Members are built in the order they stand: log first, then home, then tools, which takes its
// folders from home. Moving one breaks the setup.
class VideoInfoReading : public ::testing::Test {
 protected:
  testing::LogTail log;  // first: it fixes the process's folders
  fs::path clip(const std::string& name, double seconds = 2.0) {
    fs::path path = home.dir() / name;
    testing::make_test_clip(path, seconds);
    return path;
  }

  TempHome home;
  MediaToolsPath tools{home.dir() / "work", home.dir() / "bin", true};
};

TEST_F(VideoInfoReading, FillsEveryFieldFromARealClip) {
  const std::string path = clip("Clip One.MP4").string();
  auto info = read_video_info(path);
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->id.rfind("video_", 0), 0u);
  EXPECT_EQ(info->path, path);
  EXPECT_EQ(info->name, "Clip One.MP4");
  EXPECT_GE(info->duration_ms, 1900u);
  EXPECT_LT(info->duration_ms, 2200u);
  EXPECT_EQ(info->duration_str, "00:02");
  EXPECT_EQ(info->size_bytes, fs::file_size(path));
  EXPECT_NE(info->size_str.find(" KB"), std::string::npos) << info->size_str;
  EXPECT_EQ(info->width, 160u);
  EXPECT_EQ(info->height, 120u);
  ASSERT_TRUE(info->thumbnail);
  auto png = from_base64(*info->thumbnail);
  ASSERT_TRUE(png) << "not padded standard Base64";
  // The height follows the clip's shape at a width of 320: 120 * 320 / 160 = 240.
  EXPECT_EQ(png_size(*png), std::make_pair(320u, 240u));

  // An id belongs to a reading, not to a path: the same file read twice gets two.
  auto again = read_video_info(path);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(again->id, info->id);
}

// Frames and thumbnails up to 8192 x 8192 pixels are drawn, larger ones never.
TEST(ThumbnailLimit, AtAndBeyondEachEdge) {
  // The limit counts pixels, 8192 * 8192 = 67108864, and does not bound each side: 16384x4096
  // meets it exactly and is drawn, 16385x4096 is 4096 over. The largest case needs a 64-bit
  // product. A 10x6554 frame is small, but its thumbnail is 6554 * 320 / 10 = 209728 high and so
  // holds 67112960 pixels.
  const struct {
    std::uint32_t width, height;
    std::optional<std::string> refusal;
  } cases[] = {
      {8192, 8192, std::nullopt},
      {8193, 8192, "视频画面 8193×8192 超过 8192×8192 像素的上限"},
      {8192, 8193, "视频画面 8192×8193 超过 8192×8192 像素的上限"},
      {16384, 4096, std::nullopt},
      {16385, 4096, "视频画面 16385×4096 超过 8192×8192 像素的上限"},
      {16000, 16000, "视频画面 16000×16000 超过 8192×8192 像素的上限"},
      {4294967295u, 4294967295u, "视频画面 4294967295×4294967295 超过 8192×8192 像素的上限"},
      // The thumbnail is 320 wide: a frame 655 times taller than wide still fits, 656 times does not.
      {10, 6553, std::nullopt},
      {10, 6554, "缩略图 320×209728 超过 8192×8192 像素的上限"},
      {1, 1, std::nullopt},
      {0, 1080, "视频画面尺寸未知"},
      {1920, 0, "视频画面尺寸未知"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(thumbnail_refusal(c.width, c.height, kThumbnailWidth), c.refusal) << c.width << "x" << c.height;
}

// A video whose thumbnail cannot or must not be drawn keeps its record, with no
// thumbnail; the log says why. No frame beyond the limit is decoded.
TEST_F(VideoInfoReading, HostileVideosKeepTheirRecordWithoutAThumbnailAndTheLogSaysWhy) {
  const fs::path huge = home.dir() / "huge.mov";
  testing::make_flat_frame_clip(huge, 8200, 8200);
  // This frame has just 65536 pixels; it is the thumbnail, 40 times larger each way at 320x327680,
  // that goes over.
  const fs::path tall = home.dir() / "tall.mov";
  testing::make_flat_frame_clip(tall, 8, 8192);
  const fs::path sound = home.dir() / "sound.mp4";
  testing::make_sound_only_clip(sound);
  const fs::path brief = clip("short.mp4", 0.5);
  // A thumbnail run would fail the test instead of the check.
  tools.failing_real_tool("ffmpeg", "*huge.mov*");
  const struct {
    fs::path path;
    std::uint32_t width, height;
    std::string reason;
  } cases[] = {
      {huge, 8200, 8200, "命令执行失败: 缩略图生成失败: 视频画面 8200×8200 超过 8192×8192 像素的上限"},
      {tall, 8, 8192, "命令执行失败: 缩略图生成失败: 缩略图 320×327680 超过 8192×8192 像素的上限"},
      {sound, 0, 0, "命令执行失败: 缩略图生成失败: 视频画面尺寸未知"},
      // Shorter than the thumbnail's time: FFmpeg writes nothing, which is no thumbnail either.
      {brief, 160, 120, "命令执行失败: 缩略图生成失败: 没有得到画面"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.filename().string());
    auto info = read_video_info(c.path.string());
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->thumbnail, std::nullopt);
    EXPECT_EQ(std::make_pair(info->width, info->height), std::make_pair(c.width, c.height));
    // The text searched for runs from the space before WARN to the line feed, so nothing may
    // follow the reason on its line.
    const std::string text = log.text();
    EXPECT_NE(text.find(" WARN 未生成缩略图 " + c.path.string() + ": " + c.reason + "\n"), std::string::npos) << text;
  }
}

TEST_F(VideoInfoReading, AFailingThumbnailRunLeavesItNullButTheRecordStands) {
  // The pattern picks out the ffmpeg run that draws the thumbnail. ffprobe still works, so the
  // dimensions are known.
  tools.failing_real_tool("ffmpeg", "*image2pipe*");
  auto info = read_video_info(clip("clip.mkv").string());
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->thumbnail, std::nullopt);
  EXPECT_EQ(info->width, 160u);
}

TEST_F(VideoInfoReading, ChecksRunInTheirOrder) {
  const fs::path video = clip("clip.mov");
  testing::write_file(home.dir() / "notes.txt", "text");
  // gone.txt is both missing and of an unsupported type, and must be reported as missing:
  // existence is checked before the extension. The NUL is kept by giving std::string a length of
  // 5; the bare literal would end at once and leave the path of the real clip.
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {(home.dir() / "gone.mp4").string(), "文件不存在: " + (home.dir() / "gone.mp4").string()},
      {"", "文件不存在: "},
      {(home.dir() / "notes.txt").string(), "不支持的视频格式"},
      {(home.dir() / "gone.txt").string(), "文件不存在: " + (home.dir() / "gone.txt").string()},
      // The system would see only the part before the NUL: the clip itself.
      {video.string() + std::string("\0.mp4", 5), "文件不存在: " + video.string() + std::string("\0.mp4", 5)},
  };
  for (const auto& c : cases) {
    auto info = read_video_info(c.path);
    ASSERT_FALSE(info.ok()) << c.path;
    EXPECT_EQ(info.error(), c.error);
  }

  // Set up after the loop, whose errors must come from the file checks. The clip passes those, so
  // the probe is what fails here.
  tools.failing_real_tool("ffprobe", "*-show_entries*");
  auto probe_failed = read_video_info(video.string());
  ASSERT_FALSE(probe_failed.ok());
  EXPECT_EQ(probe_failed.error(), "命令执行失败: 获取视频信息失败");
}

// Files are read side by side, never more at once than the reader's bound (all
// processors but one), at background priority, and answered in the order of their
// paths with ids in that order.
TEST_F(VideoInfoReading, ManyFilesAreReadSideBySideInTheirOrder) {
  // Holds a running file per probe, removed when it ends, a started file that stays, and one line
  // per probe in counts and in niceness.
  const fs::path marks = home.dir() / "marks";
  fs::create_directories(marks);
  const std::size_t bound = background_readers();
  EXPECT_EQ(bound, std::max<std::size_t>(1, usable_processors() - 1));
  // With a bound of 1 a second probe cannot start while the first waits for it, so an overlap of 2
  // is asked for just where it is possible.
  const std::size_t overlap = std::min<std::size_t>(2, bound);
  // Each probe notes how many run with it and its niceness (field 19 of its stat
  // line), and waits (20 s at most) until `overlap` probes have started.
  tools.stand_in("ffprobe",
                 "case \"$*\" in *-show_entries*)\n"
                 "  d='" +
                     marks.string() +
                     "'; touch \"$d/running.$$\" \"$d/started.$$\"\n"
                     "  ls \"$d\" | grep -c '^running' >> \"$d/counts\"\n"
                     "  cut -d' ' -f19 /proc/$$/stat >> \"$d/niceness\"\n"
                     "  i=0; while [ \"$(ls \"$d\" | grep -c '^started')\" -lt " +
                     std::to_string(overlap) +
                     " ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n"
                     "  /usr/bin/ffprobe \"$@\"; rc=$?; rm -f \"$d/running.$$\"; exit $rc;;\n"
                     "esac\nexec /usr/bin/ffprobe \"$@\"");
  const fs::path first = clip("clip0.mp4");
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    fs::path path = home.dir() / ("clip" + std::to_string(i) + ".mp4");
    if (i > 0) fs::copy_file(first, path);
    paths.push_back(path.string());
  }
  // Positions 2 and 4 fail the file checks before a probe is run, which leaves four probes for six
  // paths.
  paths[2] = (home.dir() / "gone.mp4").string();
  paths[4] = (home.dir() / "notes.txt").string();
  testing::write_file(paths[4], "text");

  VideoReader reader;
  ::testing::internal::CaptureStderr();
  auto infos = reader.read_videos_info(paths);
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(infos.ok()) << infos.error();
  std::vector<std::string> answered;
  for (const auto& info : *infos) answered.push_back(info.path);
  EXPECT_EQ(answered, (std::vector<std::string>{paths[0], paths[1], paths[3], paths[5]}));
  // Ids compare as text, so sorting by id gives the order of the paths even though the files were
  // read side by side.
  for (std::size_t i = 1; i < infos->size(); ++i) EXPECT_LT((*infos)[i - 1].id, (*infos)[i].id);
  EXPECT_EQ(err, "获取视频信息失败 " + paths[2] + ": 文件不存在: " + paths[2] + "\n" + "获取视频信息失败 " + paths[4] +
                     ": 不支持的视频格式\n");

  std::ifstream counts(marks / "counts");
  std::size_t most = 0, probes = 0;
  // A line is the number of running marks one probe saw, its own included. The loop counts the
  // lines and keeps the highest number.
  for (std::size_t running; counts >> running; ++probes) most = std::max(most, running);
  EXPECT_EQ(probes, 4u);
  EXPECT_GE(most, overlap);
  EXPECT_LE(most, bound);
  std::ifstream niceness(marks / "niceness");
  std::size_t lowered = 0;
  for (int nice; niceness >> nice; ++lowered) EXPECT_GE(nice, kBackgroundNiceness);
  EXPECT_EQ(lowered, 4u);
  EXPECT_LT(this_thread_niceness(), kBackgroundNiceness);  // the caller's own priority is untouched
}

// Calls at the same time share the bound: one reader never reads more files at once.
TEST_F(VideoInfoReading, CallsAtOnceShareTheBound) {
  const fs::path marks = home.dir() / "marks";
  fs::create_directories(marks);
  tools.stand_in("ffprobe",
                 "case \"$*\" in *-show_entries*)\n"
                 "  d='" +
                     marks.string() +
                     "'; touch \"$d/running.$$\"\n"
                     "  ls \"$d\" | grep -c '^running' >> \"$d/counts\"\n"
                     "  /usr/bin/ffprobe \"$@\"; rc=$?; rm -f \"$d/running.$$\"; exit $rc;;\n"
                     "esac\nexec /usr/bin/ffprobe \"$@\"");
  const std::string path = clip("clip.mp4").string();
  // A bound of 1 makes a breach plain: a second probe at the same time would note a 2.
  VideoReader reader(1);
  std::vector<std::jthread> calls;
  std::atomic<std::size_t> read{0};
  // Four calls with two paths each make eight readings; a path that is listed twice is read twice.
  for (int i = 0; i < 4; ++i)
    calls.emplace_back([&] {
      if (auto infos = reader.read_videos_info({path, path})) read += infos->size();
    });
  // Destroying a jthread joins it, so the total and the counts file are final from here on.
  calls.clear();
  EXPECT_EQ(read, 8u);
  std::ifstream counts(marks / "counts");
  std::size_t probes = 0;
  for (std::size_t running; counts >> running; ++probes) EXPECT_EQ(running, 1u);
  EXPECT_EQ(probes, 8u);
}

// FFmpeg is looked for and tried once for all calls, and again after a call in which a file failed.
TEST_F(VideoInfoReading, FfmpegIsCheckedOnceAndAgainAfterAFailure) {
  const fs::path versions = home.dir() / "versions";
  for (const char* name : {"ffmpeg", "ffprobe"})
    tools.stand_in(name, std::string("[ \"$1\" = -version ] && echo ") + name + " >> '" + versions.string() +
                             "'\ncase \"$*\" in *broken*) exit 1;; esac\nexec /usr/bin/" + name + " \"$@\"");
  auto checks = [&] { return testing::read_file(versions).size(); };
  const std::string good = clip("clip.mp4").string();
  const std::string broken = (home.dir() / "broken.mp4").string();
  fs::copy_file(good, broken);

  VideoReader reader;
  ASSERT_TRUE(reader.read_videos_info({good}).ok());
  // The bytes one full check writes, however many -version runs it takes; later sizes are compared
  // with multiples of it.
  const std::size_t once = checks();
  EXPECT_GT(once, 0u);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(reader.read_videos_info({good}).value().size(), 1u);
  EXPECT_EQ(checks(), once);

  ::testing::internal::CaptureStderr();
  // The failure sets off no new check within its own call. The next call makes one, which doubles
  // the size.
  EXPECT_EQ(reader.read_videos_info({good, broken}).value().size(), 1u);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(checks(), once);
  ASSERT_EQ(reader.read_videos_info({good}).value().size(), 1u);
  EXPECT_EQ(checks(), 2 * once);
}

// The clip exists and has a supported extension, so the file checks pass and the missing FFmpeg is
// what gets reported.
TEST(VideoInfoWithoutFfmpeg, SaysSoAfterTheFileChecks) {
  TempHome home;
  testing::make_test_clip(home.dir() / "clip.mp4");
  MediaToolsPath tools(home.dir() / "work", home.dir() / "bin", false);
  auto info = read_video_info((home.dir() / "clip.mp4").string());
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error(), "FFmpeg 不可用: 请确保 FFmpeg 已安装或位于 tools 目录");
}

}  // namespace
}  // namespace pelmora::core::media
