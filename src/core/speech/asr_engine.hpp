#pragma once
// The speech engine: settings, the installed-model check and the hand-over of one
// audio file to the local speech-recognition service.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/speech/asr_client.hpp"
#include "utils/result.hpp"

namespace pelmora::core::speech {

struct AsrError {
  enum class Kind { ModelNotFound, LoadFailed, AudioProcessing, Transcription, GpuUnavailable, DownloadFailed, Io };
  Kind kind;
  std::string detail;
  std::string text() const;
};

struct AsrConfig {
  std::filesystem::path model_dir;
  std::string language;
  std::uint64_t num_threads = 4;
  std::int32_t device_id = 0;
  bool use_gpu = true;

  // The models folder's "asr" folder ("models/asr" when the paths cannot be resolved),
  // "auto", the processor count, device 0, GPU on.
  static AsrConfig defaults();
};

// True when the folder's "sense-voice" folder holds tokens.txt and model.onnx or model.int8.onnx.
bool is_asr_model_installed(const std::filesystem::path& model_dir);

// Whether this build recognises speech on a GPU: the bundled speech library is its
// CPU build, and the service asks it for the CPU whatever `use_gpu` says.
inline constexpr bool kRecognisesOnGpu = false;

inline constexpr const char* kModelMissingText = "SenseVoice 模型未安装，请先在设置页下载模型";
// What the commands answer when they find no model before starting the engine.
inline constexpr const char* kAsrModelMissingText = "语音识别模型未安装，请先在设置页下载模型";

class AsrEngine {
 public:
  // Logs the engine's start line and creates the model folder.
  static Result<AsrEngine, AsrError> create(AsrConfig config);

  // Checks the model and the audio file, then runs the service client on the
  // calling thread. A cancel closes the request, so the service stops recognising.
  Result<TranscriptionResult, AsrError> transcribe(const std::filesystem::path& audio_path,
                                                   ProgressCallback progress = {},
                                                   const CancelFlag* cancel = nullptr) const;

  const AsrConfig& config() const { return config_; }
  bool use_gpu() const { return use_gpu_; }

 private:
  explicit AsrEngine(AsrConfig config);

  AsrConfig config_;
  std::filesystem::path model_dir_;
  bool use_gpu_;
};

}  // namespace pelmora::core::speech
