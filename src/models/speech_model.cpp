/*
 * Builds the speech model's catalogue entry from the current download settings and derives the
 * download plan from that same entry, so folder and URLs agree.
 */
#include "models/speech_model.hpp"

#include "models/model_download_settings.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::models {

ModelInfo speech_model_info() {
  ModelInfo info;
  info.name = "SenseVoice Small";
  info.description = "阿里通义实验室，支持中/英/日/韩/粤语";
  info.languages = {"中文", "英语", "日语", "韩语", "粤语"};
  // The mirror is looked up on each call, and the path brings its own leading slash, so
  // mirror_base has to end without one.
  info.download_base_url = current_settings<ModelDownloadSettings>()->mirror_base +
                           "/Brenqa/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main";
  info.dir_name = "sense-voice";
  info.size_mb = 900;
  return info;
}

ModelDownloadPlan speech_model_download_plan(const std::filesystem::path& asr_models_dir) {
  ModelInfo info = speech_model_info();
  ModelDownloadPlan plan;
  plan.folder = asr_models_dir / info.dir_name;
  for (const char* name : {"model.onnx", "tokens.txt"})
    plan.files.push_back(ModelFile{info.download_base_url + "/" + name, name, true});
  // Captures nothing, so the plan can outlive this function.
  plan.refused_text = [](const ModelFile&, long status) { return "下载失败: HTTP " + http::status_text(status); };
  return plan;
}

}  // namespace pelmora::models
