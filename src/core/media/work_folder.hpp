#pragma once
// The folder content extraction downloads into and extracts in: the user's
// private "pelmora-<uid>" in the system temporary folder.
#include <filesystem>

#include "core/media/video_error.hpp"
#include "utils/result.hpp"

namespace pelmora::core::media {

// Where the work folder lies, made or not. Error: the system's text.
Result<std::filesystem::path> work_folder_path();

// FFmpeg must be found first; then the work folder is made, or found to be ours.
// Answers the folder. Error: FfmpegUnavailable, or Io with the system's text.
Result<std::filesystem::path, VideoError> prepare_work_folder();

// Before each use: the folder is still a real folder of ours that nobody else may
// write to. Error: Io with the reason.
Result<void, VideoError> check_work_folder(const std::filesystem::path& folder);

}  // namespace pelmora::core::media
