#pragma once
// The multi-line description of one adapter shown to the user.
#include <string>

#include "core/speech/gpu/gpu_device.hpp"

namespace pelmora::core::speech::gpu {

// Name, vendor and the present details, one line each; an NVIDIA adapter also
// gets its CUDA verdict (logged) and, when not compatible, the upgrade advice.
// Every line ends with a line feed.
std::string gpu_report_text(const GpuDevice& device);

}  // namespace pelmora::core::speech::gpu
