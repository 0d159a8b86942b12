/*
 * Builds the user's text for one adapter line by line, leaving out details that are absent, and
 * appends the CUDA verdict for NVIDIA adapters.
 */
#include "core/speech/gpu/gpu_report.hpp"

#include "core/speech/gpu/cuda_compatibility.hpp"

namespace pelmora::core::speech::gpu {

std::string gpu_report_text(const GpuDevice& device) {
  std::string report = "GPU: " + device.name.value_or("Unknown") + "\n";
  report += "厂商: " + std::string(vendor_name(device.vendor)) + "\n";
  if (device.architecture) report += "架构: " + std::string(architecture_display_name(*device.architecture)) + "\n";
  if (device.memory_mb) report += "显存: " + std::to_string(*device.memory_mb) + " MB\n";
  if (device.driver_version) report += "驱动版本: " + *device.driver_version + "\n";
  if (device.cuda_version) report += "CUDA 版本: " + *device.cuda_version + "\n";
  // Returning before the check also keeps other vendors from causing a compatibility log line.
  if (device.vendor != GpuVendor::Nvidia) return report;

  const CudaCompatibility verdict = check_cuda_compatibility(device);
  report += std::string("\n兼容性: ") + (verdict.compatible ? "✓ 兼容" : "✗ 不兼容") + "\n";
  report += "所需 CUDA 版本: " + verdict.required_cuda + "\n";
  // The advice comes without a final line feed, so one is added here.
  if (verdict.upgrade_advice) report += "\n升级建议:\n" + *verdict.upgrade_advice + "\n";
  return report;
}

}  // namespace pelmora::core::speech::gpu
