#pragma once
// One local video to its transcript: FFmpeg writes the sound track as a WAV file
// named after the video id into the temporary folder, the speech engine reads it,
// and the file goes once the text is there. The caller records the task and tells
// the page; this reports each step through a callback.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/speech/asr_engine.hpp"
#include "core/transcription/extraction_turn.hpp"
#include "core/transcription/video_process_progress.hpp"
#include "utils/result.hpp"
#include "utils/system/cancel_flag.hpp"

namespace pelmora::core::transcription {

struct VideoTranscriptResult {
  std::string video_id;
  std::string text;
  std::uint64_t duration_ms = 0;  // as the speech service reported it (its processing time); 0 without
  std::uint64_t audio_ms = 0;     // how long the extracted sound track plays; 0 when unknown
};

enum class TranscriptionStage {
  Begun,      // nothing done yet; `text` is the task's video name
  Progress,   // `task_progress` (if any) for the task, `report` (if any) for the page
  Completed,  // `text` is the transcript, `report` the page's last step
  Failed,     // `text` is the error
};

struct TranscriptionStep {
  TranscriptionStage stage;
  std::optional<float> task_progress;
  std::optional<VideoProcessProgress> report;
  std::string text;
};
// Called from the pipeline's thread, during recognition while the engine reads the service's reply.
using TranscriptionProgress = std::function<void(const TranscriptionStep&)>;

// The engine's settings, read once the audio is ready. Error: the user's text.
using AsrConfigSource = std::function<Result<speech::AsrConfig>()>;

// "正在转写文案... N%": N is p x 100 in single precision, halves to even.
std::string recognition_message(float progress);

// The whole pipeline. A run whose WAV name another run holds waits for it. An id
// holding "/" or NUL fails with "无效的视频 ID: " and the id. The turn (none
// outside a batch) is handed on once the extraction has ended. The cancel flag is
// looked at after each step; it also ends FFmpeg and closes the speech request,
// and the WAV file goes (error kCancelledText). Error: the user's text, after the
// Failed step.
Result<VideoTranscriptResult> transcribe_video_file(const std::string& video_path, const std::string& video_id,
                                                    const AsrConfigSource& engine_config,
                                                    const TranscriptionProgress& progress, const CancelFlag& cancel,
                                                    ExtractionTurn* turn = nullptr);

}  // namespace pelmora::core::transcription
