/*
 * Answers the GPU commands: detection with a recommendation, a config for a given GPU, the check
 * of a config, and saving the chosen device. Recommendation and validation work on the GpuInfo in
 * the call's arguments, so the page has to send back what detection told it. The saved device id
 * is the one user_asr_config later hands to the speech engine.
 */
#include "commands/gpu.hpp"

#include "core/speech/gpu/gpu_detection.hpp"
#include "core/speech/gpu/gpu_report.hpp"
#include "data/config_manager.hpp"
#include "ipc/records/gpu_records.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::commands {
namespace gpu = core::speech::gpu;
namespace {

ipc::Answer detect_gpu_info(const ipc::Call&) {
  const gpu::GpuDetection detection = gpu::detect_and_recommend_gpu();
  std::optional<std::string> report;
  // recommended_device is a position in devices: a value of 1 describes devices[1]. With no
  // recommendation the report stays empty and the detection is still answered.
  if (detection.recommended_device) report = gpu::gpu_report_text(detection.devices[*detection.recommended_device]);
  return ipc::to_json(detection, report);
}

ipc::Answer get_recommended_gpu_config(const ipc::Call& call) {
  PELMORA_TRY(gpu::GpuInfo info, call.args.required<gpu::GpuInfo>("gpuInfo"));
  return ipc::to_json(gpu::recommend_gpu_config(info));
}

ipc::Answer validate_gpu_config(const ipc::Call& call) {
  PELMORA_TRY(gpu::GpuConfig config, call.args.required<gpu::GpuConfig>("config"));
  PELMORA_TRY(gpu::GpuInfo info, call.args.required<gpu::GpuInfo>("gpuInfo"));
  // An invalid config comes back as an error with its reason, so the page sees true or an error,
  // never false.
  if (auto valid = gpu::validate_gpu_config(config, info); !valid) return err(std::move(valid).error());
  return Json(true);
}

// Memory changes only once every row is written; a setting saved by another
// command meanwhile is kept.
ipc::Answer save_gpu_device_id(const ipc::Call& call) {
  PELMORA_TRY(std::int32_t device_id, call.args.i32("deviceId"));
  PELMORA_TRY(auto manager, data::require_config_manager());
  // Changes one field of the settings it is handed; writing back a copy read earlier would undo
  // what another command saved in between.
  auto saved = manager->update_settings([device_id](data::AppSettings& s) { s.gpu_device_id = device_id; });
  if (!saved) return err(saved.error().text());
  log::info("已保存 GPU 设备 ID: {}", device_id);
  return Json(nullptr);
}

}  // namespace

void register_gpu_commands(ipc::Dispatcher& d) {
  d.add("detect_gpu_info", ipc::CommandKind::Local, detect_gpu_info);
  d.add("get_recommended_gpu_config", ipc::CommandKind::Quick, get_recommended_gpu_config);
  d.add("validate_gpu_config", ipc::CommandKind::Quick, validate_gpu_config);
  d.add("save_gpu_device_id", ipc::CommandKind::Quick, save_gpu_device_id);
}

}  // namespace pelmora::commands
