#pragma once
// The embedding model's catalogue entry and what its download fetches.
#include <filesystem>
#include <string>

#include "core/speech/model_download.hpp"
#include "core/speech/model_info.hpp"

namespace pelmora::commands {

// BGE-small-zh-v1.5 on the mirror of the environment.
core::speech::ModelInfo embedding_model_info();

// The base without its trailing "/onnx" (every one of them).
std::string repository_base(std::string base);

// model.onnx, model_quantized.onnx (skipped when refused), vocab.txt and
// config.json into `model_folder`; a refused file answers "下载 <file> 失败: HTTP "
// and the status.
core::speech::ModelDownloadPlan embedding_model_download_plan(const std::filesystem::path& model_folder);

}  // namespace pelmora::commands
