/*
 * Serves the speech-recognition commands: transcribing one file, naming the GPUs, and reporting,
 * downloading, opening or deleting the speech model. The handlers that touch model files start
 * from asr_models_dir(), so status, download and deletion agree on one place. user_asr_config
 * joins that folder with the saved settings for the engine.
 */
#include "commands/asr.hpp"

#include "commands/model_download_events.hpp"
#include "core/speech/gpu_names.hpp"
#include "core/speech/open_in_explorer.hpp"
#include "data/config_manager.hpp"
#include "ipc/event_names.hpp"
#include "ipc/records/gpu_records.hpp"
#include "ipc/records/model_records.hpp"
#include "ipc/records/speech_records.hpp"
#include "models/delete_model_folder.hpp"
#include "models/speech_model.hpp"
#include "utils/files/paths.hpp"

namespace pelmora::commands {
namespace {

// One audio file with the user's GPU switch, device and thread count.
ipc::Answer transcribe_audio(const ipc::Call& call) {
  PELMORA_TRY(std::string audio_path, call.args.path("audioPath"));
  // The settings are read anew for each call, so a changed thread count, device or GPU switch
  // applies from the next transcription on.
  PELMORA_TRY(core::speech::AsrConfig config, user_asr_config());
  auto engine = core::speech::AsrEngine::create(config);
  if (!engine) return err(asr_error_text(engine.error()));
  auto result = engine->transcribe(audio_path);
  if (!result) return err(asr_error_text(result.error()));
  return ipc::to_json(*result);
}

ipc::Answer get_model_status(const ipc::Call&) {
  auto folder = asr_models_dir();
  models::ModelInfo info = models::speech_model_info();
  // Set on a local copy at each call, so the answer follows a download or a deletion with no state
  // to refresh here.
  info.is_installed = core::speech::is_asr_model_installed(folder);
  return ipc::to_json(info);
}

ipc::Answer check_model_exists(const ipc::Call&) {
  return Json(core::speech::is_asr_model_installed(asr_models_dir()));
}

ipc::Answer download_model(const ipc::Call&) {
  // The event name keeps this progress apart from the embedding model's, which goes through the
  // same helper under its own event.
  return download_model_for_page(models::speech_model_download_plan(asr_models_dir()),
                                 ipc::kModelDownloadProgressEvent);
}

// The speech-model folder itself, not the model's own folder inside it.
ipc::Answer open_models_dir(const ipc::Call&) {
  if (auto opened = core::speech::open_in_explorer(asr_models_dir()); !opened)
    return err(asr_error_text(opened.error()));
  return Json(nullptr);
}

// Only the model's own folder goes; the speech-model folder stays.
ipc::Answer delete_asr_model(const ipc::Call&) {
  // The installed check takes the parent folder but deletion needs the child, so dir_name is
  // appended; it has to match the directory the download fills.
  auto folder = asr_models_dir() / models::speech_model_info().dir_name;
  if (auto deleted = models::delete_model_folder(folder); !deleted) return err("删除模型失败: " + deleted.error());
  return Json(nullptr);
}

}  // namespace

std::string asr_error_text(const core::speech::AsrError& error) { return error.text(); }

std::string asr_model_missing_error() { return core::speech::kAsrModelMissingText; }

Result<core::speech::AsrConfig> user_asr_config() {
  auto model_dir = asr_models_dir();
  // Unreadable settings end the function here, so a caller gets an error and never a config of
  // bare defaults.
  PELMORA_TRY(data::AppSettings settings, data::current_settings());
  // Starting from the defaults keeps a usable value in the fields that are not overwritten below.
  core::speech::AsrConfig config = core::speech::AsrConfig::defaults();
  config.model_dir = model_dir;
  config.num_threads = settings.gpu_threads;
  config.device_id = settings.gpu_device_id;
  // The device id is copied even when the GPU is off; this switch alone says whether the GPU is
  // wanted.
  config.use_gpu = settings.gpu_enabled;
  return config;
}

void register_asr_commands(ipc::Dispatcher& d) {
  d.add("transcribe_audio", ipc::CommandKind::Network, transcribe_audio);
  d.add("detect_gpu", ipc::CommandKind::Local,
        [](const ipc::Call&) -> ipc::Answer { return ipc::to_json(core::speech::query_gpu_names()); });
  d.add("get_model_status", ipc::CommandKind::Quick, get_model_status);
  d.add("check_model_exists", ipc::CommandKind::Quick, check_model_exists);
  d.add("download_model", ipc::CommandKind::Network, download_model);
  d.add("open_models_dir", ipc::CommandKind::Local, open_models_dir);
  d.add("delete_asr_model", ipc::CommandKind::Local, delete_asr_model);
}

}  // namespace pelmora::commands
