/*
 * Transcribes one local video and tells its task's story through a single progress callback.
 * transcribe_video_file sends Begun, lets Pipeline do the work, then sends either Failed or
 * Completed. Pipeline claims the WAV file, supplies the engine source and turns pipeline points
 * into progress. The claim travels back with the result, so the file stays held until it has been
 * deleted.
 */
#include "core/transcription/video_transcription.hpp"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/media/video_name.hpp"
#include "core/media/wav_length.hpp"
#include "core/transcription/temp_files_in_use.hpp"
#include "core/transcription/temp_wav.hpp"
#include "core/transcription/video_to_text.hpp"
#include "utils/files/paths.hpp"

namespace pelmora::core::transcription {
namespace fs = std::filesystem;
namespace {

// What survives the recognition: the answer, and the WAV file still held.
struct Recognised {
  VideoTranscriptResult result;
  fs::path wav;
  // Moved out of recognise() with the path; dropping it earlier would let a waiting run for the
  // same id write the file before it is deleted here.
  TempFileClaim claim;
};

class Pipeline {
 public:
  Pipeline(const std::string& video_path, const std::string& video_id, const TranscriptionProgress& progress,
           const CancelFlag& cancel)
      : video_path_(video_path), video_id_(video_id), progress_(progress), cancel_(cancel) {}

  // Everything from the temporary folder to the transcript; the WAV file stays.
  Result<Recognised> recognise(const AsrConfigSource& engine_config, ExtractionTurn* turn) const {
    PELMORA_TRY(fs::path wav, temp_wav_path(temp_dir(), video_id_));
    // A second run for this id would replace or delete the file under us.
    TempFileClaim claim = temp_files_in_use().claim_when_free(wav);
    std::error_code ec;
    // The checked id holds no "/", so the parent is the temporary folder itself.
    fs::create_directories(wav.parent_path(), ec);
    if (ec) return err(ec.message());

    // Called by video_to_text after the extraction, so the settings are read then, and a missing
    // model is reported only at that point.
    auto engine = [&]() -> Result<speech::AsrEngine> {
      PELMORA_TRY(speech::AsrConfig config, engine_config());
      auto made = speech::AsrEngine::create(std::move(config));
      if (!made) return err(made.error().text());
      // The folder is read back from the engine, as `config` was moved into it.
      if (!speech::is_asr_model_installed(made->config().model_dir)) return err(speech::kAsrModelMissingText);
      return std::move(*made);
    };
    const PipelineProgress steps{
        [this](PipelinePoint at) { report(at); },
        [this](float p) {
          // Leaves the task's own share empty: the engine's progress moves the page's stage only.
          progress_({TranscriptionStage::Progress,
                     std::nullopt,
                     VideoProcessProgress{video_id_, stage::kTranscribing, p, recognition_message(p)},
                     {}});
        }};
    auto transcript = video_to_text(video_path_, wav, engine, steps, cancel_, turn);
    // Tested before the error so that a cancel has one outcome. The claim is still alive here, so
    // no other run for this id can be using the file being removed.
    if (cancel_.cancelled()) {
      std::error_code ignored;
      fs::remove(wav, ignored);
      return err(std::string(kCancelledText));
    }
    if (!transcript) return err(failure_text(transcript.error()));
    // The WAV file's length is measured now, while the file exists; a length that cannot be had
    // becomes 0.
    return Recognised{
        {video_id_, std::move(transcript->text), transcript->duration_ms, media::wav_duration_ms(wav).value_or(0)},
        wav,
        std::move(claim)};
  }

 private:
  void point(float task_progress, std::optional<VideoProcessProgress> report) const {
    progress_({TranscriptionStage::Progress, task_progress, std::move(report), {}});
  }
  // The task's share done at each point of the pipeline, and what the page sees there.
  void report(PipelinePoint at) const {
    // The shares rise in the order of the points, 0.1, 0.3, 0.4, 0.6, so a new point needs a value
    // between its neighbours'. EngineReady moves the task alone, since the page already shows the
    // transcribing stage.
    switch (at) {
      case PipelinePoint::ExtractionStarting: return point(0.1f, extraction_started(video_id_));
      case PipelinePoint::ExtractionDone: return point(0.3f, extraction_done(video_id_));
      case PipelinePoint::RecognitionStarting:
        return point(0.4f, VideoProcessProgress{video_id_, stage::kTranscribing, 0.0f, "正在转写文案..."});
      case PipelinePoint::EngineReady: return point(0.6f, std::nullopt);
    }
  }
  // FFmpeg's failure under the extraction's prefix, but a missing FFmpeg as it is.
  static std::string failure_text(const PipelineFailure& failure) {
    const auto* ffmpeg = std::get_if<media::FfmpegError>(&failure);
    // The variant has two alternatives, so what is not FFmpeg's failure is a finished text.
    if (!ffmpeg) return std::get<std::string>(failure);
    if (ffmpeg->kind == media::FfmpegError::Kind::NotAvailable) return ffmpeg->text();
    return "音频提取失败: " + ffmpeg->text();
  }

  // References to the caller's arguments, so a Pipeline must not outlive the call that made it.
  const std::string& video_path_;
  const std::string& video_id_;
  const TranscriptionProgress& progress_;
  const CancelFlag& cancel_;
};

}  // namespace

std::string recognition_message(float progress) {
  // nearbyint follows the default rounding mode: to nearest, halves to even.
  const float percent = std::nearbyint(progress * 100.0f);
  // The value is whole by now: 0.125 gives 12.5 and prints "12%", 0.375 gives 37.5 and prints
  // "38%".
  return fmt::format("正在转写文案... {:.0f}%", percent);
}

Result<VideoTranscriptResult> transcribe_video_file(const std::string& video_path, const std::string& video_id,
                                                    const AsrConfigSource& engine_config,
                                                    const TranscriptionProgress& progress, const CancelFlag& cancel,
                                                    ExtractionTurn* turn) {
  progress({TranscriptionStage::Begun, std::nullopt, std::nullopt, media::video_name_from_path(video_path)});
  auto recognised = Pipeline(video_path, video_id, progress, cancel).recognise(engine_config, turn);
  if (!recognised) {
    // A cancelled run ends here too, with kCancelledText as its text.
    progress({TranscriptionStage::Failed, std::nullopt, std::nullopt, recognised.error()});
    return err(std::move(recognised).error());
  }
  Recognised done = std::move(recognised).value();
  // The text is copied into both places, not moved, because done.result is still to be returned.
  progress({TranscriptionStage::Completed, std::nullopt,
            VideoProcessProgress{video_id, stage::kCompleted, 1.0f, "转写完成", done.result.text}, done.result.text});
  std::error_code ignored;  // a WAV file that will not go is left to the temp cleanup
  // Runs while `done` still holds the claim, which is released only when the function returns.
  fs::remove(done.wav, ignored);
  return std::move(done.result);
}

}  // namespace pelmora::core::transcription
