#pragma once
// The adapter record the page exchanges, the speech-recognition GPU settings
// it proposes, and the rules both are checked by.
#include <cstdint>
#include <optional>
#include <string>

#include "core/speech/gpu/gpu_device.hpp"
#include "utils/result.hpp"

namespace pelmora::core::speech::gpu {

// An adapter as the page sees it: vendor and generation as free text.
struct GpuInfo : AdapterFields {
  std::optional<std::string> vendor;
  std::optional<std::string> architecture;
  bool is_discrete = false;
};

// Vendor by name, generation by display name (null for non-NVIDIA adapters).
GpuInfo to_gpu_info(const GpuDevice& device);

struct GpuConfig {
  bool enabled = false;
  std::uint32_t threads = 0;
  std::uint64_t memory_limit_mb = 0;
  std::uint32_t batch_size = 0;
};

struct RecommendedGpuConfig {
  std::uint32_t threads = 0;
  std::uint64_t memory_limit_mb = 0;
  std::uint32_t batch_size = 0;
  std::string reason;
};

// By the adapter's memory (absent counts as 0); the first matching tier wins.
RecommendedGpuConfig recommend_gpu_config(const GpuInfo& gpu);

// The first broken rule's text; a disabled configuration always passes.
Result<void> validate_gpu_config(const GpuConfig& config, const GpuInfo& gpu);

}  // namespace pelmora::core::speech::gpu
