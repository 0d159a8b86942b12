/*
 * Converts a detected adapter to the page's form, proposes settings from its memory, and checks
 * settings against it. The proposals made for an available adapter also pass the validation, so a
 * change to either set of limits has to keep the two in step.
 */
#include "core/speech/gpu/gpu_config.hpp"

#include <fmt/format.h>

namespace pelmora::core::speech::gpu {
namespace {

// memory × percent / 100 rounded down, without forming the product (which can
// pass 64 bits): the quotient itself always fits.
std::uint64_t share_of(std::uint64_t memory, std::uint64_t percent) {
  // For 12288 and 70: 122 * 70 = 8540, plus 88 * 70 / 100 = 61, gives 8601. The percentage must
  // not exceed 100 for the result to be sure to fit.
  return memory / 100 * percent + memory % 100 * percent / 100;
}

}  // namespace

GpuInfo to_gpu_info(const GpuDevice& d) {
  GpuInfo info;
  // Copies the whole shared base at once; vendor and generation change type and are converted
  // below.
  static_cast<AdapterFields&>(info) = d;
  info.vendor = std::string(vendor_name(d.vendor));
  if (d.architecture) info.architecture = std::string(architecture_display_name(*d.architecture));
  info.is_discrete = d.is_discrete;
  return info;
}

RecommendedGpuConfig recommend_gpu_config(const GpuInfo& gpu) {
  const std::uint64_t memory = gpu.memory_mb.value_or(0);
  if (!gpu.available) return {4, 0, 1, "GPU 不可用，使用 CPU 模式"};
  if (memory >= 8192) return {8, share_of(memory, 70), 4, "高性能配置（8GB+ 显存）"};
  if (memory >= 6144) return {6, share_of(memory, 70), 2, "推荐配置（6GB 显存）"};
  if (memory >= 4096) return {4, share_of(memory, 60), 1, "标准配置（4GB 显存）"};
  if (memory >= 2048) return {2, memory / 2, 1, "低显存配置（2GB 显存）"};
  return {4, 0, 1, "显存不足，建议使用 CPU 模式"};
}

Result<void> validate_gpu_config(const GpuConfig& config, const GpuInfo& gpu) {
  if (!config.enabled) return {};
  if (!gpu.available) return err(std::string("GPU 不可用，无法启用 GPU 加速"));
  const std::uint64_t memory = gpu.memory_mb.value_or(0);
  // With unknown memory the bound is 0, so only a limit of 0 passes.
  if (config.memory_limit_mb > memory)
    return err(fmt::format("显存限制 ({} MB) 超过可用显存 ({} MB)", config.memory_limit_mb, memory));
  if (config.threads < 1 || config.threads > 32) return err(std::string("线程数必须在 1-32 之间"));
  if (config.batch_size < 1 || config.batch_size > 16) return err(std::string("批处理大小必须在 1-16 之间"));
  return {};
}

}  // namespace pelmora::core::speech::gpu
