#pragma once
// What FFprobe tells of a file's first audio or video stream and its length.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/media/ffmpeg.hpp"
#include "utils/json/json.hpp"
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

Result<AudioProbe, FfmpegError> probe_audio_info(const FfmpegPaths& paths, const std::filesystem::path& input);
Result<VideoProbe, FfmpegError> probe_video_info(const FfmpegPaths& paths, const std::filesystem::path& input);

}  // namespace pelmora::core::media
