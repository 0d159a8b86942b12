#include "core/media/video_info.hpp"

#include <gtest/gtest.h>

#include "support/media_clips.hpp"
#include "support/media_tools.hpp"
#include "support/temp_home.hpp"
#include "utils/base64.hpp"

namespace pelmora::core::media {
namespace {

namespace fs = std::filesystem;
using testing::MediaToolsPath;
using testing::png_size;
using testing::TempHome;

class VideoInfoReading : public ::testing::Test {
 protected:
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
  EXPECT_EQ(png_size(*png), std::make_pair(320u, 240u));

  auto again = read_video_info(path);
  ASSERT_TRUE(again.ok());
  EXPECT_NE(again->id, info->id);
}

TEST_F(VideoInfoReading, AClipShorterThanTheThumbnailTimeHasAnEmptyThumbnail) {
  auto info = read_video_info(clip("short.mp4", 0.5).string());
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->thumbnail, std::optional<std::string>(""));
}

TEST_F(VideoInfoReading, AFailingThumbnailRunLeavesItNullButTheRecordStands) {
  tools.failing_real_tool("ffmpeg", "*image2pipe*");
  auto info = read_video_info(clip("clip.mkv").string());
  ASSERT_TRUE(info.ok()) << info.error();
  EXPECT_EQ(info->thumbnail, std::nullopt);
  EXPECT_EQ(info->width, 160u);
}

TEST_F(VideoInfoReading, ChecksRunInTheirOrder) {
  const fs::path video = clip("clip.mov");
  testing::write_file(home.dir() / "notes.txt", "text");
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

  tools.failing_real_tool("ffprobe", "*-show_entries*");
  auto probe_failed = read_video_info(video.string());
  ASSERT_FALSE(probe_failed.ok());
  EXPECT_EQ(probe_failed.error(), "命令执行失败: 获取视频信息失败");
}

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
