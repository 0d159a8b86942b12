#include "core/transcription/content_extraction.hpp"

#include <filesystem>
#include <system_error>

#include "core/dataservices/local_service.hpp"
#include "core/dataservices/mcp_client.hpp"
#include "core/transcription/temp_files_in_use.hpp"
#include "core/media/video_processor.hpp"
#include "core/speech/asr_engine.hpp"
#include "utils/file_names.hpp"
#include "utils/paths.hpp"
#include "utils/stderr_line.hpp"

namespace pelmora::core::transcription {
namespace fs = std::filesystem;
namespace {

void progress_line(const std::string& text) { print_error_line("[Extract] " + text); }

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

  progress_line("开始处理: " + filename);
  // The name comes from the page; it must not lead out of the work folder.
  if (!is_plain_file_name(filename)) return err("无效的文件名: " + filename);

  auto processor = media::VideoProcessor::create();
  if (!processor) return err(processor.error().text());
  const fs::path video_path = processor->work_dir() / (filename + ".mp4");
  const WorkFiles files(video_path, processor->work_dir() / (video_path.stem().string() + ".wav"));

  if (!reach(0.1f)) return err(stopped);
  progress_line("正在通过 Python 助手下载视频...");
  {
    // The service's temporary file bears no name of ours: the folder is kept whole meanwhile.
    const TempFileClaim downloading = temp_files_in_use().claim(processor->work_dir());
    const auto client = dataservices::McpClient::from_settings(dataservices::read_mcp_config()).cancelled_by(cancel);
    auto downloaded = dataservices::download_via_local_service(client, url, files.video);
    if (cancel.cancelled()) return err(stopped);
    if (!downloaded) return err("下载失败: " + downloaded.error().text());
  }

  if (!reach(0.4f)) return err(stopped);
  progress_line("正在提取音频...");
  auto audio = [&]() -> Result<void, media::VideoError> {
    if (auto valid = media::validate_video_path(files.video); !valid) return err(valid.error());
    if (auto checked = processor->check_work_dir(); !checked) return err(checked.error());
    auto ran = processor->with_paths([&](const FfmpegPaths& paths) -> Result<void, FfmpegError> {
      if (auto extracted = media::extract_audio_wav(paths, files.video, files.audio, 16000, &cancel); !extracted)
        return err(extracted.error());
      if (auto probed = media::probe_audio_info(paths, files.audio); !probed) return err(probed.error());
      return {};
    });
    if (!ran) return err(media::VideoError{media::VideoError::Kind::AudioExtraction, ran.error().text()});
    return {};
  }();
  if (cancel.cancelled()) return err(stopped);
  if (!audio) return err("音频提取失败: " + audio.error().text());

  speech::AsrConfig config = speech::AsrConfig::defaults();
  config.model_dir = asr_models_dir();
  auto engine = speech::AsrEngine::create(std::move(config));
  if (!engine) return err(engine.error().text());

  if (!reach(0.6f)) return err(stopped);
  progress_line("正在转写音频...");
  auto transcript = engine->transcribe(files.audio, {}, &cancel);
  if (cancel.cancelled()) return err(stopped);
  if (!transcript) return err("转写失败: " + transcript.error().text());

  progress_line("完成! 文案长度: " + std::to_string(transcript->text.size()));
  return std::move(transcript->text);
}

}  // namespace pelmora::core::transcription
