#include "commands/asr.hpp"

#include "data/config_manager.hpp"
#include "utils/paths.hpp"

namespace pelmora::commands {
namespace {

// One audio file with the user's GPU switch, device and thread count.
ipc::Answer transcribe_audio(const ipc::Call& call) {
  PELMORA_TRY(std::string audio_path, call.args.text("audioPath"));
  auto model_dir = asr_models_dir();
  PELMORA_TRY(data::AppSettings settings, data::current_settings());
  asr::AsrConfig config = asr::AsrConfig::defaults();
  config.model_dir = model_dir;
  config.num_threads = settings.gpu_threads;
  config.device_id = settings.gpu_device_id;
  config.use_gpu = settings.gpu_enabled;
  auto engine = asr::AsrEngine::create(config);
  if (!engine) return err(asr_error_text(engine.error()));
  auto result = engine->transcribe(audio_path);
  if (!result) return err(asr_error_text(result.error()));
  Json out = Json::object();
  out["text"] = result->text;
  out["duration_ms"] = result->duration_ms;
  out["language"] = config.language;
  return out;
}

}  // namespace

std::string asr_error_text(const asr::AsrError& error) { return error.text(); }

std::string asr_model_missing_error() { return "语音识别模型未安装，请先在设置页下载模型"; }

void register_asr_commands(ipc::Dispatcher& d) { d.add("transcribe_audio", ipc::CommandKind::Async, transcribe_audio); }

}  // namespace pelmora::commands
