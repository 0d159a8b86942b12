#pragma once
// A local video file as the page lists it: probe data, size, name, thumbnail, id.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <semaphore>
#include <string>
#include <vector>

#include "core/media/ffmpeg_presence.hpp"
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

// Files read at once by default: all processors but one, which stays for the window
// that shows the files' names meanwhile; at least one.
std::size_t background_readers();

// Reads the records of the page's local videos, for many calls at once. FFmpeg's
// presence is checked once and kept (FfmpegPresence; a call in which a file failed
// has the next one check again). At most `at_once` files are read at a time across
// all calls, each on a thread of background priority (kBackgroundNiceness) whose
// FFprobe and FFmpeg runs inherit it, so the page waiting for them paints first.
class VideoReader {
 public:
  explicit VideoReader(std::size_t at_once = background_readers(), FfmpegPresence::Check check = check_ffmpeg);

  // FFmpeg must be there and run first; then the files are read and answered in the
  // order of `paths` with ids in that order. A file that fails is left out and named
  // on standard error, never failing the list.
  Result<std::vector<VideoInfo>> read_videos_info(const std::vector<std::string>& paths);

 private:
  FfmpegPresence presence_;
  std::size_t at_once_;
  std::counting_semaphore<> slots_;
};

}  // namespace pelmora::core::media
