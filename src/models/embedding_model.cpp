/*
 * Describes the embedding model for the catalogue and derives its download plan from that same
 * entry, so both follow the mirror in the current settings. The model files lie under /onnx while
 * vocab.txt and config.json lie one level up, which is why repository_base strips that ending.
 */
#include "models/embedding_model.hpp"

#include "models/model_download_settings.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::models {

ModelInfo embedding_model_info() {
  ModelInfo info;
  info.name = "BGE-small-zh-v1.5";
  info.description = "智源研究院，中文语义嵌入模型，用于知识库搜索";
  info.languages = {"中文"};
  info.download_base_url =
      current_settings<ModelDownloadSettings>()->mirror_base + "/Tolvik/bge-small-zh-v1.5/resolve/main/onnx";
  info.dir_name = kEmbeddingModelDirName;
  info.size_mb = 90;
  return info;
}

std::string repository_base(std::string base) {
  constexpr std::string_view kSuffix = "/onnx";
  // The size test comes first because the subtraction would wrap on a shorter string.
  // "a/onnx/onnx" becomes "a/onnx", then "a".
  while (base.size() >= kSuffix.size() && base.compare(base.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
    base.resize(base.size() - kSuffix.size());
  return base;
}

// The files go into the folder as given; the entry's dir_name is not consulted here.
ModelDownloadPlan embedding_model_download_plan(const std::filesystem::path& model_folder) {
  const std::string base = embedding_model_info().download_base_url;
  const std::string repository = repository_base(base);
  ModelDownloadPlan plan;
  plan.folder = model_folder;
  plan.files = {
      {base + "/model.onnx", "model.onnx", true},
      {base + "/model_quantized.onnx", "model_quantized.onnx", false},
      {repository + "/vocab.txt", "vocab.txt", true},
      {repository + "/config.json", "config.json", true},
  };
  // Captures nothing, so the plan can outlive this call.
  plan.refused_text = [](const ModelFile& file, long status) {
    return "下载 " + file.name + " 失败: HTTP " + http::status_text(status);
  };
  return plan;
}

}  // namespace pelmora::models
