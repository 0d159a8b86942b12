#pragma once
// The failures of work on a video file, as the user reads them.
#include <filesystem>
#include <string>

#include "utils/result.hpp"

namespace pelmora::core::media {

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

// The file must exist and bear one of the video extensions.
Result<void, VideoError> validate_video_path(const std::filesystem::path& path);

}  // namespace pelmora::core::media
