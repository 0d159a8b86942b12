#include "core/transcription/content_extraction.hpp"

#include <filesystem>
#include <system_error>

#include "core/dataservices/local_service.hpp"
#include "core/dataservices/mcp_client.hpp"
#include "core/media/video_error.hpp"
#include "core/media/work_folder.hpp"
#include "core/speech/asr_engine.hpp"
#include "core/transcription/temp_files_in_use.hpp"
#include "core/transcription/video_to_text.hpp"
#include "utils/files/file_names.hpp"
#include "utils/files/paths.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::core::transcription {
namespace fs = std::filesystem;
namespace {

// The call's two work files: held in the register while the call runs (a second
// call with the same name waits for the first), and deleted when it ends, however
// it ends, so nothing piles up in the work folder.
class WorkFiles {
 public:
  WorkFiles(fs::path video_path, fs::path audio_path)
      : video(std::move(video_path)),
        audio(std::move(audio_path)),
        video_claim_(temp_files_in_use().claim_when_free(video)),
        audio_claim_(temp_files_in_use().claim_when_free(audio)) {}
  WorkFiles(const WorkFiles&) = delete;
  WorkFiles& operator=(const WorkFiles&) = delete;
  ~WorkFiles() {
    std::error_code ec;
    fs::remove(video, ec);
    fs::remove(audio, ec);
  }

  const fs::path video;
  const fs::path audio;

 private:
  TempFileClaim video_claim_;
  TempFileClaim audio_claim_;
};

}  // namespace

Result<std::string> extract_zaliqo_content(const std::string& url, const std::string& filename,
                                           const ExtractionProgress& progress, const CancelFlag& cancel) {
  // The stage boundaries: the progress callback may hold the run; a cancel ends it.
  auto reach = [&](float done) {
    progress(done);
    return !cancel.cancelled();
  };
  const std::string stopped = kCancelledText;

  log::info("开始处理: {}", filename);
  // The name comes from the page; it must not lead out of the work folder.
  if (!is_plain_file_name(filename)) return err("无效的文件名: " + filename);

  auto folder = media::prepare_work_folder();
  if (!folder) return err(folder.error().text());
  const fs::path& work = *folder;
  const fs::path video_path = work / (filename + ".mp4");
  const WorkFiles files(video_path, work / (video_path.stem().string() + ".wav"));

  if (!reach(0.1f)) return err(stopped);
  {
    // The service's temporary file bears no name of ours: the folder is kept whole meanwhile.
    const TempFileClaim downloading = temp_files_in_use().claim(work);
    const auto client = dataservices::McpClient::from_settings(dataservices::read_mcp_config()).cancelled_by(cancel);
    auto downloaded = dataservices::download_via_local_service(client, url, files.video);
    if (cancel.cancelled()) return err(stopped);
    if (!downloaded) return err("下载失败: " + downloaded.error().text());
  }

  if (!reach(0.4f)) return err(stopped);
  const std::string audio_failed = "音频提取失败: ";
  if (auto valid = media::validate_video_path(files.video); !valid) return err(audio_failed + valid.error().text());
  if (auto checked = media::check_work_folder(work); !checked) return err(audio_failed + checked.error().text());

  // The engine's defaults with the speech-model folder: the user's GPU settings are not read.
  auto engine = []() -> Result<speech::AsrEngine> {
    speech::AsrConfig config = speech::AsrConfig::defaults();
    config.model_dir = asr_models_dir();
    auto made = speech::AsrEngine::create(std::move(config));
    if (!made) return err(made.error().text());
    return std::move(*made);
  };
  const PipelineProgress steps{[&](PipelinePoint at) {
                                 if (at == PipelinePoint::EngineReady) progress(0.6f);
                               },
                               {}};
  auto transcript = video_to_text(files.video, files.audio, engine, steps, cancel);
  if (cancel.cancelled()) return err(stopped);
  if (!transcript) {
    const auto* ffmpeg = std::get_if<media::FfmpegError>(&transcript.error());
    if (!ffmpeg) return err(std::get<std::string>(std::move(transcript).error()));
    return err(audio_failed + media::VideoError{media::VideoError::Kind::AudioExtraction, ffmpeg->text()}.text());
  }

  log::info("完成! 文案长度: {}", transcript->text.size());
  return std::move(transcript->text);
}

}  // namespace pelmora::core::transcription
