#include "core/transcription/video_transcription.hpp"

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "core/transcription/audio_extraction.hpp"
#include "core/transcription/temp_files_in_use.hpp"
#include "core/transcription/temp_wav.hpp"
#include "core/media/video_name.hpp"
#include "core/media/wav_length.hpp"
#include "utils/paths.hpp"

namespace pelmora::core::transcription {
namespace fs = std::filesystem;
namespace {

// What survives the recognition: the answer, and the WAV file still held.
struct Recognised {
  VideoTranscriptResult result;
  fs::path wav;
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
    fs::create_directories(wav.parent_path(), ec);
    if (ec) return err(ec.message());
    // Looked at after each step (the progress callback may have held the run there).
    auto stopped = [&]() -> Result<Recognised> {
      std::error_code ignored;
      fs::remove(wav, ignored);
      return err(std::string(kCancelledText));
    };

    auto extracted = extract_audio_into(
        video_path_, video_id_, wav,
        [this](const VideoProcessProgress& step) {
          // Extraction reports its start (0) and its end (1).
          point(step.progress < 1.0f ? 0.1f : 0.3f, step);
        },
        &cancel_);
    if (turn) turn->hand_on();
    if (cancel_.cancelled()) return stopped();
    if (!extracted) {
      const FfmpegError& failure = extracted.error();
      if (failure.kind == FfmpegError::Kind::NotAvailable) return err(failure.text());
      return err("音频提取失败: " + failure.text());
    }

    point(0.4f, VideoProcessProgress{video_id_, stage::kTranscribing, 0.0f, "正在转写文案..."});
    if (cancel_.cancelled()) return stopped();
    PELMORA_TRY(speech::AsrConfig config, engine_config());
    auto engine = speech::AsrEngine::create(std::move(config));
    if (!engine) return err(engine.error().text());
    if (!speech::is_asr_model_installed(engine->config().model_dir)) return err(speech::kAsrModelMissingText);
    point(0.6f, std::nullopt);
    if (cancel_.cancelled()) return stopped();

    auto transcript = engine->transcribe(
        wav,
        [this](float p) {
          progress_({TranscriptionStage::Progress,
                     std::nullopt,
                     VideoProcessProgress{video_id_, stage::kTranscribing, p, recognition_message(p)},
                     {}});
        },
        &cancel_);
    if (cancel_.cancelled()) return stopped();
    if (!transcript) return err("转写失败: " + transcript.error().text());
    return Recognised{
        {video_id_, std::move(transcript->text), transcript->duration_ms, media::wav_duration_ms(wav).value_or(0)},
        wav,
        std::move(claim)};
  }

 private:
  void point(float task_progress, std::optional<VideoProcessProgress> report) const {
    progress_({TranscriptionStage::Progress, task_progress, std::move(report), {}});
  }

  const std::string& video_path_;
  const std::string& video_id_;
  const TranscriptionProgress& progress_;
  const CancelFlag& cancel_;
};

}  // namespace

std::string recognition_message(float progress) {
  // nearbyint follows the default rounding mode: to nearest, halves to even.
  const float percent = std::nearbyint(progress * 100.0f);
  return fmt::format("正在转写文案... {:.0f}%", percent);
}

Result<VideoTranscriptResult> transcribe_video_file(const std::string& video_path, const std::string& video_id,
                                                    const AsrConfigSource& engine_config,
                                                    const TranscriptionProgress& progress, const CancelFlag& cancel,
                                                    ExtractionTurn* turn) {
  progress({TranscriptionStage::Begun, std::nullopt, std::nullopt, media::video_name_from_path(video_path)});
  auto recognised = Pipeline(video_path, video_id, progress, cancel).recognise(engine_config, turn);
  if (!recognised) {
    progress({TranscriptionStage::Failed, std::nullopt, std::nullopt, recognised.error()});
    return err(std::move(recognised).error());
  }
  Recognised done = std::move(recognised).value();
  progress({TranscriptionStage::Completed, std::nullopt,
            VideoProcessProgress{video_id, stage::kCompleted, 1.0f, "转写完成"}, done.result.text});
  std::error_code ignored;  // a WAV file that will not go is left to the temp cleanup
  fs::remove(done.wav, ignored);
  return std::move(done.result);
}

}  // namespace pelmora::core::transcription
