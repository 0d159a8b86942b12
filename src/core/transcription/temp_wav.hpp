#pragma once
// The one rule for the WAV file of a video in the temporary folder: the video id
// and ".wav". The id comes from the page, so it must stay a plain file name.
#include <filesystem>
#include <string>

#include "utils/result.hpp"

namespace pelmora::core::transcription {

// Error "无效的视频 ID: " + id when the id holds "/" or NUL.
Result<std::filesystem::path> temp_wav_path(const std::filesystem::path& temp_folder, const std::string& video_id);

}  // namespace pelmora::core::transcription
