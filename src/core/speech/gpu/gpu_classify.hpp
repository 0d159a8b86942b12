#pragma once
// Vendor and NVIDIA generation from an adapter's name, by keywords tested on
// the upper-cased name in a fixed order: the first group with a hit decides.
#include <string_view>

#include "core/speech/gpu/gpu_device.hpp"

namespace pelmora::core::speech::gpu {

GpuVendor classify_gpu_vendor(std::string_view name);
// Never absent: a name without a known generation is Unknown.
GpuArchitecture classify_gpu_architecture(std::string_view name);

}  // namespace pelmora::core::speech::gpu
