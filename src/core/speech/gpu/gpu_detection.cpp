/*
 * Lists the adapters, adds driver versions to the NVIDIA ones, then picks the preferred index and
 * logs it. An empty listing returns early with a fallback reason, leaving gpu_available false and
 * no index.
 */
#include "core/speech/gpu/gpu_detection.hpp"

#include "core/speech/gpu/adapter_listing.hpp"
#include "core/speech/gpu/nvidia_versions.hpp"
#include "utils/log/logger.hpp"

namespace pelmora::core::speech::gpu {
namespace {

std::optional<std::size_t> first_discrete_of(const std::vector<GpuDevice>& devices, GpuVendor vendor) {
  for (std::size_t i = 0; i < devices.size(); ++i)
    if (devices[i].vendor == vendor && devices[i].is_discrete) return i;
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> recommended_device(const std::vector<GpuDevice>& devices) {
  if (devices.empty()) return std::nullopt;
  if (auto nvidia = first_discrete_of(devices, GpuVendor::Nvidia)) return nvidia;
  if (auto amd = first_discrete_of(devices, GpuVendor::Amd)) return amd;
  // Reached when no discrete NVIDIA or AMD adapter exists, for example with integrated graphics
  // alone.
  return 0;
}

GpuDetection detect_and_recommend_gpu() {
  GpuDetection detection;
  detection.devices = detect_gpus();
  if (detection.devices.empty()) {
    detection.fallback_reason = kNoGpuFound;
    return detection;
  }
  for (auto& device : detection.devices) {
    if (device.vendor != GpuVendor::Nvidia) continue;
    // The query names no adapter. When it finds nothing, the device keeps the version fields it
    // got from the listing.
    if (auto versions = query_nvidia_versions()) {
      device.cuda_version = versions->cuda_version;
      device.driver_version = versions->driver_version;
    }
  }
  detection.recommended_device = recommended_device(detection.devices);
  detection.gpu_available = true;

  // The index always holds a value here, because recommended_device gives none only for an empty
  // list.
  const GpuDevice& chosen = detection.devices[*detection.recommended_device];
  log::info("推荐使用 GPU: {} (设备 ID: {}, 架构: {})", chosen.name.value_or("Unknown"), chosen.device_id,
            architecture_debug_text(chosen.architecture));
  return detection;
}

}  // namespace pelmora::core::speech::gpu
