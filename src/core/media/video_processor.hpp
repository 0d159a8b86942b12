#pragma once
// Media probes, audio extraction and thumbnails over FFmpeg, and the video
// processor that content extraction builds once per call.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "utils/decimal_text.hpp"
#include "core/media/ffmpeg.hpp"
#include "utils/json.hpp"
#include "utils/result.hpp"

namespace pelmora::core::media {

struct AudioProbe {
  std::uint64_t duration_ms = 0;
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  std::string codec = "unknown";
  std::optional<std::uint64_t> bit_rate;
};

struct VideoProbe {
  std::uint64_t duration_ms = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string codec = "unknown";
  std::optional<std::uint64_t> bit_rate;
  std::optional<float> fps;
};

// Reading FFprobe's JSON answer; values of the wrong type count as missing.
AudioProbe audio_probe_from_json(const SortedJson& value);
VideoProbe video_probe_from_json(const SortedJson& value);
std::uint64_t duration_ms_from_text(std::string_view text);
std::optional<float> frame_rate_from_text(std::string_view text);

// A cancel ends FFmpeg and removes what it had written.
Result<void, FfmpegError> extract_audio_wav(const FfmpegPaths& paths, const std::filesystem::path& input,
                                            const std::filesystem::path& wav_path, std::uint32_t sample_rate,
                                            const CancelFlag* cancel = nullptr);
Result<AudioProbe, FfmpegError> probe_audio_info(const FfmpegPaths& paths, const std::filesystem::path& input);
Result<VideoProbe, FfmpegError> probe_video_info(const FfmpegPaths& paths, const std::filesystem::path& input);
// The PNG bytes of one frame at `seconds`, scaled to `width` when given.
Result<std::string, FfmpegError> render_thumbnail_png(const FfmpegPaths& paths, const std::filesystem::path& input,
                                                      float seconds, std::optional<std::uint32_t> width);

struct VideoError {
  enum class Kind {
    FileNotFound,
    UnsupportedFormat,
    FfmpegUnavailable,
    AudioExtraction,
    Thumbnail,
    Download,
    Info,
    Io
  };
  Kind kind;
  std::string detail;
  std::string text() const;
};

Result<void, VideoError> validate_video_path(const std::filesystem::path& path);

class VideoProcessor {
 public:
  // Locates FFmpeg and creates the work folder: the user's private "pelmora-<uid>"
  // in the system temporary folder.
  static Result<VideoProcessor, VideoError> create();
  // Where that work folder lies, made or not. Error: the system's text.
  static Result<std::filesystem::path> work_dir_path();

  const std::filesystem::path& work_dir() const { return work_dir_; }
  // Before each use: the work folder is still a real folder of ours that nobody else may write to.
  Result<void, VideoError> check_work_dir() const;

  // Runs `use` with the FFmpeg paths under the shared lock.
  template <class F>
  auto with_paths(F&& use) const {
    std::shared_lock lock(state_->mutex);
    return use(static_cast<const FfmpegPaths&>(state_->paths));
  }

 private:
  struct Shared {
    std::shared_mutex mutex;
    FfmpegPaths paths;
  };
  VideoProcessor(std::filesystem::path work_dir, FfmpegPaths paths);

  std::filesystem::path work_dir_;
  std::shared_ptr<Shared> state_;
};

}  // namespace pelmora::core::media
