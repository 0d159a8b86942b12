/*
 * Turns failures of video work into the Chinese text shown to the user, and checks a path before
 * such work begins. The check reports a missing file before a wrong format, so an absent .txt file
 * counts as not found.
 */
#include "core/media/video_error.hpp"

#include "core/media/ffmpeg.hpp"
#include "utils/files/entry_exists.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::media {
namespace fs = std::filesystem;

std::string VideoError::text() const {
  switch (kind) {
    case Kind::FileNotFound: return "视频文件不存在: " + detail;
    case Kind::UnsupportedFormat: return "不支持的视频格式: " + detail + "，支持的格式: mp4, mov, avi, mkv, webm";
    case Kind::FfmpegUnavailable: return "FFmpeg 不可用: " + detail;
    case Kind::AudioExtraction: return "音频提取失败: " + detail;
    case Kind::Thumbnail: return "缩略图生成失败: " + detail;
    case Kind::Download: return "视频下载失败: " + detail;
    case Kind::Info: return "视频信息获取失败: " + detail;
    case Kind::Io: return "IO 错误: " + detail;
  }
  // Reached only if kind holds no listed value; without a default case, compilers can warn about
  // an unhandled new kind.
  return detail;
}

Result<void, VideoError> validate_video_path(const fs::path& path) {
  if (!entry_exists(path)) return err(VideoError{VideoError::Kind::FileNotFound, path.string()});
  if (is_supported_video_format(path)) return {};
  // Stays "unknown" when the path has no file name, no extension, or one that is not valid UTF-8.
  std::string shown = "unknown";
  if (auto name = path_file_name(path.string())) {
    auto ext = file_name_extension(*name);
    if (ext && is_valid_utf8(*ext)) shown = *ext;
  }
  return err(VideoError{VideoError::Kind::UnsupportedFormat, shown});
}

}  // namespace pelmora::core::media
