#pragma once
// A local video file as the page lists it: probe data, size, name, thumbnail, id.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "utils/result.hpp"

namespace pelmora::core::media {

struct VideoInfo {
  std::string id;
  std::string path;
  std::string name;
  std::uint64_t duration_ms = 0;
  std::string duration_str;
  std::uint64_t size_bytes = 0;
  std::string size_str;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> thumbnail;  // Base64 PNG; none when making it failed
};

// The page's thumbnails: the frame at one second, 320 pixels wide, as PNG.
inline constexpr float kThumbnailSeconds = 1.0f;
inline constexpr std::uint32_t kThumbnailWidth = 320;

// Checks, in order: the file exists, its format, FFmpeg, the probe. The size, the
// name and the thumbnail never fail the record. Error: the user's text.
Result<VideoInfo> read_video_info(const std::string& path);

// Where the FFmpeg-missing texts send the user.
inline constexpr const char* kFfmpegDownloadAddress = "https://ffmpeg.org/download.html";

// FFmpeg must be found and run first; then the files are read, as many at once as
// there are processors, and answered in the order of `paths` with ids in that
// order. A file that fails is left out and named on standard error, never failing the list.
Result<std::vector<VideoInfo>> read_videos_info(const std::vector<std::string>& paths);

}  // namespace pelmora::core::media
