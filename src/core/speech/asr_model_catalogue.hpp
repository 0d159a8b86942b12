#pragma once
// The speech model's catalogue entry and what its download fetches.
#include <filesystem>

#include "core/speech/model_download.hpp"
#include "core/speech/model_info.hpp"

namespace pelmora::core::speech {

// SenseVoice Small on the mirror of the environment.
ModelInfo asr_model_info();

// model.onnx and tokens.txt, both required, into the speech-model folder's
// "sense-voice" folder; a refused file answers "下载失败: HTTP " and the status.
ModelDownloadPlan asr_model_download_plan(const std::filesystem::path& asr_models_dir);

}  // namespace pelmora::core::speech
