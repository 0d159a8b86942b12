/*
 * Turns a video's sound track into a WAV file with FFmpeg and reports the stage at 0 before the
 * work and at 1 after a success. extract_audio_to_temp settles the path, the register entry and
 * the folder, then hands over to extract_audio_into, which writes to a path it is given and can be
 * cancelled. The inner call answers a typed FFmpeg error; the outer one flattens it to text.
 */
#include "core/transcription/audio_extraction.hpp"

#include <system_error>

#include "core/media/ffmpeg.hpp"
#include "core/media/video_processor.hpp"
#include "core/transcription/temp_files_in_use.hpp"
#include "core/transcription/temp_wav.hpp"

namespace pelmora::core::transcription {
namespace fs = std::filesystem;

Result<fs::path> extract_audio_to_temp(const fs::path& video_path, const std::string& video_id,
                                       const fs::path& temp_folder, const VideoProgressReport& report) {
  // A bad id returns here, before anything is registered, created or reported.
  PELMORA_TRY(fs::path wav, temp_wav_path(temp_folder, video_id));
  // Entered before the folder exists, so a cleanup running meanwhile leaves both.
  TempFileClaim claim = temp_files_in_use().claim(wav);
  std::error_code ec;
  fs::create_directories(temp_folder, ec);
  if (ec) return err(ec.message());
  if (auto extracted = extract_audio_into(video_path, video_id, wav, report); !extracted)
    return err(extracted.error().text());
  // The claim ends with this return, so a caller who needs the file kept from a cleanup must claim
  // it again.
  return wav;
}

Result<void, media::FfmpegError> extract_audio_into(const fs::path& video_path, const std::string& video_id,
                                                    const fs::path& wav, const VideoProgressReport& report,
                                                    const CancelFlag* cancel) {
  report({video_id, stage::kExtractingAudio, 0.0f, "正在提取音频..."});
  // A null flag means the run cannot be cancelled. A flag already set ends it after the start
  // report, without looking for FFmpeg.
  if (cancel && cancel->cancelled()) return err(media::FfmpegError::command_failed(kCancelledText));
  auto tools = media::locate_ffmpeg();
  if (!tools) return err(media::FfmpegError::not_available());
  if (auto extracted = media::extract_audio_wav(*tools, video_path, wav, kSpeechSampleRate, cancel); !extracted)
    return err(std::move(extracted).error());
  report({video_id, stage::kExtractingAudio, 1.0f, "音频提取完成"});
  return {};
}

}  // namespace pelmora::core::transcription
