/*
 * Extracts a video's sound track into the temporary folder through the shared step extract_sound,
 * translating that step's points into progress reports. The path is checked first, then claimed,
 * and the claim lasts until the function returns.
 */
#include "core/transcription/temp_audio.hpp"

#include <system_error>

#include "core/transcription/temp_files_in_use.hpp"
#include "core/transcription/temp_wav.hpp"
#include "core/transcription/video_to_text.hpp"

namespace pelmora::core::transcription {
namespace fs = std::filesystem;

Result<fs::path> extract_audio_to_temp(const fs::path& video_path, const std::string& video_id,
                                       const fs::path& temp_folder, const VideoProgressReport& report) {
  PELMORA_TRY(fs::path wav, temp_wav_path(temp_folder, video_id));
  // Entered before the folder exists, so a cleanup running meanwhile leaves both.
  TempFileClaim claim = temp_files_in_use().claim(wav);
  std::error_code ec;
  fs::create_directories(temp_folder, ec);
  if (ec) return err(ec.message());
  // extract_sound raises just two points, so whatever is not the start is the end of a successful
  // extraction.
  auto at = [&](PipelinePoint point) {
    report(point == PipelinePoint::ExtractionStarting ? extraction_started(video_id) : extraction_done(video_id));
  };
  if (auto extracted = extract_sound(video_path, wav, at, nullptr); !extracted) return err(extracted.error().text());
  return wav;
}

}  // namespace pelmora::core::transcription
