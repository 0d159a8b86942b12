#pragma once
// A video's sound track as a 16 kHz mono WAV file in the temporary folder, named
// after the video id; a later run for the same id replaces the file.
#include <filesystem>
#include <string>

#include "core/transcription/video_process_progress.hpp"
#include "utils/result.hpp"

namespace pelmora::core::transcription {

// Checks the id before anything else, registers the WAV file as in use for the
// run, creates the folder, then reports "extracting_audio" at 0 and, only on
// success, at 1. Answers the WAV file's path. Error: the user's text.
Result<std::filesystem::path> extract_audio_to_temp(const std::filesystem::path& video_path,
                                                    const std::string& video_id,
                                                    const std::filesystem::path& temp_folder,
                                                    const VideoProgressReport& report);

}  // namespace pelmora::core::transcription
