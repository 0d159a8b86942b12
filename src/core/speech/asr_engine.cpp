/*
 * Guards and wraps the service client, so that callers get an AsrError with a kind in place of a
 * bare message or an exception. create() makes the model folder and returns an engine;
 * transcribe() then checks the model and the audio file, blocks on the client and logs the time
 * taken. The engine's settings are fixed at construction, while both files are looked up anew at
 * each call.
 */
#include "core/speech/asr_engine.hpp"

#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

#include "utils/files/entry_exists.hpp"
#include "utils/files/paths.hpp"
#include "utils/log/logger.hpp"
#include "utils/text/duration_text.hpp"

namespace pelmora::core::speech {
namespace fs = std::filesystem;

std::string AsrError::text() const {
  switch (kind) {
    case Kind::ModelNotFound: return "模型文件不存在: " + detail;
    case Kind::LoadFailed: return "模型加载失败: " + detail;
    case Kind::AudioProcessing: return "音频处理失败: " + detail;
    case Kind::Transcription: return "转写失败: " + detail;
    case Kind::GpuUnavailable: return "GPU 不可用: " + detail;
    case Kind::DownloadFailed: return "模型下载失败: " + detail;
    case Kind::Io: return "IO 错误: " + detail;
  }
  // Reached just for a value outside the enumeration.
  return detail;
}

AsrConfig AsrConfig::defaults() {
  AsrConfig config;
  if (auto paths = app_paths())
    config.model_dir = (*paths)->models / "asr";
  else
    config.model_dir = fs::path("models") / "asr";
  config.language = "auto";
  unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency() may answer 0 when the count is unknown; 4 threads stand in then.
  config.num_threads = processors == 0 ? 4 : processors;
  config.device_id = 0;
  config.use_gpu = true;
  return config;
}

bool is_asr_model_installed(const fs::path& model_dir) {
  auto present = [](const fs::path& p) { return entry_exists(p); };
  fs::path folder = model_dir / "sense-voice";
  return present(folder / "tokens.txt") && (present(folder / "model.onnx") || present(folder / "model.int8.onnx"));
}

// config_ is declared first and so initialised first. The other two members read from it because
// the parameter has been moved from by then.
AsrEngine::AsrEngine(AsrConfig config)
    : config_(std::move(config)), model_dir_(config_.model_dir), use_gpu_(config_.use_gpu) {}

Result<AsrEngine, AsrError> AsrEngine::create(AsrConfig config) {
  log::info("初始化 ASR 引擎 (SenseVoice), GPU: {}, 设备: {}", config.use_gpu, config.device_id);
  std::error_code ec;
  fs::create_directories(config.model_dir, ec);
  // A folder that already exists is no error. A missing model is none here either: transcribe()
  // reports it, so a model installed after creation is found.
  if (ec) return err(AsrError{AsrError::Kind::Io, ec.message()});
  return AsrEngine(std::move(config));
}

Result<TranscriptionResult, AsrError> AsrEngine::transcribe(const fs::path& audio_path,
                                                            ProgressCallback progress,
                                                            const CancelFlag* cancel) const {
  if (!is_asr_model_installed(model_dir_)) return err(AsrError{AsrError::Kind::ModelNotFound, kModelMissingText});
  if (!entry_exists(audio_path))
    return err(AsrError{AsrError::Kind::AudioProcessing, "音频文件不存在: " + audio_path.string()});
  log::info("开始转写音频: {}", audio_path.string());
  auto started = std::chrono::steady_clock::now();

  // The caller's own thread waits on the service: handing the request to another
  // pool would only leave this one waiting too.
  Result<TranscriptionResult> outcome = err(std::string());
  // Whatever is thrown during the call, by the progress callback for example, becomes an AsrError
  // here.
  try {
    outcome = transcribe_with_sidecar(config_.language, config_.num_threads, use_gpu_, audio_path, progress, cancel);
  } catch (const std::exception& e) {
    return err(AsrError{AsrError::Kind::Transcription, std::string("Task execution failed: ") + e.what()});
  } catch (...) {
    return err(AsrError{AsrError::Kind::Transcription, "Task execution failed: unknown failure"});
  }
  // A cancel also arrives as kind Transcription; kCancelledText in the detail is what sets it
  // apart.
  if (!outcome) return err(AsrError{AsrError::Kind::Transcription, outcome.error()});
  log::info("转写完成，耗时: {}", duration_text(std::chrono::steady_clock::now() - started));
  return std::move(outcome).value();
}

}  // namespace pelmora::core::speech
