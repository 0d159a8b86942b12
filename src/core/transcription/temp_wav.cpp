/*
 * Joins folder and id into the WAV path, so "v1" gives "v1.wav" there, and refuses unfit ids.
 */
#include "core/transcription/temp_wav.hpp"

#include "utils/files/file_names.hpp"

namespace pelmora::core::transcription {

Result<std::filesystem::path> temp_wav_path(const std::filesystem::path& temp_folder, const std::string& video_id) {
  if (!is_plain_file_name(video_id)) return err("无效的视频 ID: " + video_id);
  return temp_folder / (video_id + ".wav");
}

}  // namespace pelmora::core::transcription
