#pragma once
// Every adapter with the driver's versions for the NVIDIA ones, and the one
// speech recognition should prefer.
#include <optional>
#include <vector>

#include "core/speech/gpu/gpu_device.hpp"

namespace pelmora::core::speech::gpu {

// The first NVIDIA adapter, else the first AMD one, else the first; none for none.
std::optional<std::size_t> recommended_device(const std::vector<GpuDevice>& devices);

// Runs the listing, then nvidia-smi once per NVIDIA adapter. Never fails.
GpuDetection detect_and_recommend_gpu();

}  // namespace pelmora::core::speech::gpu
