#pragma once
// The steps every transcription takes once its video file is there: FFmpeg writes
// the sound track to a 16 kHz mono WAV file, the speech engine reads it. A local
// video and a downloaded one differ only in what comes before, how they word a
// failure and what they report at each point, which their callers decide.
#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "core/media/ffmpeg.hpp"
#include "core/speech/asr_engine.hpp"
#include "core/transcription/extraction_turn.hpp"
#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::core::transcription {

// The points between the steps, in this order.
enum class PipelinePoint {
  ExtractionStarting,
  ExtractionDone,  // only after a successful extraction
  RecognitionStarting,
  EngineReady,
};

struct PipelineProgress {
  // Called on the pipeline's thread; it may hold the run there.
  std::function<void(PipelinePoint)> at;
  // The engine's share done, while it reads the service's reply; may be empty.
  speech::ProgressCallback recognising;
};

// The engine with the caller's settings and checks. Error: the user's text.
using EngineSource = std::function<Result<speech::AsrEngine>()>;

// FFmpeg's failure, which each caller words its own way, or the user's text of a
// later step (kCancelledText once the run was cancelled).
using PipelineFailure = std::variant<media::FfmpegError, std::string>;

// The first step alone: ExtractionStarting, FFmpeg found and run (unless `cancel`
// is set already), ExtractionDone after a success.
Result<void, media::FfmpegError> extract_sound(const std::filesystem::path& video, const std::filesystem::path& wav,
                                               const std::function<void(PipelinePoint)>& at, const CancelFlag* cancel);

// `wav` belongs to the caller, who holds it in the register and deletes it. The
// turn (none outside a batch) is handed on once the extraction has ended. The
// cancel flag is looked at after each step; it also ends FFmpeg and closes the
// speech request.
Result<speech::TranscriptionResult, PipelineFailure> video_to_text(
    const std::filesystem::path& video, const std::filesystem::path& wav, const EngineSource& engine,
    const PipelineProgress& progress, const CancelFlag& cancel, ExtractionTurn* turn = nullptr);

}  // namespace pelmora::core::transcription
