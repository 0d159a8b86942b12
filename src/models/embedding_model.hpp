#pragma once
// The embedding model's catalogue entry and what its download fetches.
#include <filesystem>
#include <string>

#include "models/model_download.hpp"
#include "models/model_info.hpp"

namespace pelmora::models {

// The embedding model's own folder under the models folder.
inline constexpr const char* kEmbeddingModelDirName = "bge-small-zh";

// BGE-small-zh-v1.5 on the mirror of ModelDownloadSettings.
ModelInfo embedding_model_info();

// The base without its trailing "/onnx" (every one of them).
std::string repository_base(std::string base);

// model.onnx, model_quantized.onnx (skipped when refused), vocab.txt and
// config.json into `model_folder`; a refused file answers "下载 <file> 失败: HTTP "
// and the status.
ModelDownloadPlan embedding_model_download_plan(const std::filesystem::path& model_folder);

}  // namespace pelmora::models
