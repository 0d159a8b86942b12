/*
 * Runs the chain from video file to text: extraction, engine creation, recognition. Each step
 * starts only if the one before succeeded and the run is not cancelled, and the caller's callback
 * is told of the points in between. Failures keep their type up to the caller, who words them.
 */
#include "core/transcription/video_to_text.hpp"

#include "core/media/audio_extraction.hpp"

namespace pelmora::core::transcription {
namespace fs = std::filesystem;

Result<void, media::FfmpegError> extract_sound(const fs::path& video, const fs::path& wav,
                                               const std::function<void(PipelinePoint)>& at, const CancelFlag* cancel) {
  at(PipelinePoint::ExtractionStarting);
  if (cancel && cancel->cancelled()) return err(media::FfmpegError::command_failed(kCancelledText));
  auto tools = media::locate_ffmpeg();
  if (!tools) return err(media::FfmpegError::not_available());
  if (auto extracted = media::extract_audio(*tools, video, wav, cancel); !extracted)
    return err(std::move(extracted).error());
  at(PipelinePoint::ExtractionDone);
  return {};
}

Result<speech::TranscriptionResult, PipelineFailure> video_to_text(const fs::path& video, const fs::path& wav,
                                                                   const EngineSource& engine,
                                                                   const PipelineProgress& progress,
                                                                   const CancelFlag& cancel, ExtractionTurn* turn) {
  // extract_sound calls its callback untested, so this wrapper stands in when the caller gave
  // none.
  const auto at = [&](PipelinePoint point) {
    if (progress.at) progress.at(point);
  };
  const auto stopped = [] { return PipelineFailure(std::string(kCancelledText)); };

  auto extracted = extract_sound(video, wav, at, &cancel);
  // Handed on before the result is looked at, so a failed or cancelled extraction also lets the
  // batch's next video start while this one goes on.
  if (turn) turn->hand_on();
  // Looked at before the error: an FFmpeg run ended by the cancel also fails, and must be answered
  // as cancelled, not as a failed extraction.
  if (cancel.cancelled()) return err(stopped());
  if (!extracted) return err(PipelineFailure(std::move(extracted).error()));

  at(PipelinePoint::RecognitionStarting);
  // The callback may have held the run for a while, so the flag is read again before an engine is
  // made.
  if (cancel.cancelled()) return err(stopped());
  auto made = engine();
  if (!made) return err(PipelineFailure(std::move(made).error()));
  at(PipelinePoint::EngineReady);
  if (cancel.cancelled()) return err(stopped());

  auto transcript = made->transcribe(wav, progress.recognising, &cancel);
  if (cancel.cancelled()) return err(stopped());
  if (!transcript) return err(PipelineFailure("转写失败: " + transcript.error().text()));
  return std::move(*transcript);
}

}  // namespace pelmora::core::transcription
