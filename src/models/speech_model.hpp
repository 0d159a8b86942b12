#pragma once
// The speech model's catalogue entry and what its download fetches.
#include <filesystem>

#include "models/model_download.hpp"
#include "models/model_info.hpp"

namespace pelmora::models {

// SenseVoice Small on the mirror of ModelDownloadSettings.
ModelInfo speech_model_info();

// model.onnx and tokens.txt, both required, into the speech-model folder's
// "sense-voice" folder; a refused file answers "下载失败: HTTP " and the status.
ModelDownloadPlan speech_model_download_plan(const std::filesystem::path& asr_models_dir);

}  // namespace pelmora::models
