#pragma once
// The system's adapter listing (CSV with the fields Node, AdapterRAM, Name)
// read into detected adapters, with their vendor and generation. Where the
// listing tool is missing (Linux), the kernel's sysfs listing stands in.
#include <string_view>
#include <vector>

#include "core/speech/gpu/gpu_device.hpp"
#include "core/speech/gpu/sysfs_adapters.hpp"

namespace pelmora::core::speech::gpu {

// Skips blank lines, lines with fewer than three fields, empty names, the header
// and repeated names; numbers the adapters kept from 0 in listing order.
std::vector<GpuDevice> parse_adapter_listing(std::string_view listing);

// Skips repeated names; numbers the adapters kept from 0 in order.
std::vector<GpuDevice> devices_from(const std::vector<NamedAdapter>& listed);

// Runs the listing; empty when it fails. When it cannot start, the adapters
// come from sysfs (named_sysfs_adapters). Never fails.
std::vector<GpuDevice> detect_gpus();

}  // namespace pelmora::core::speech::gpu
