#pragma once
// The system's adapter listing (CSV with the fields Node, AdapterRAM, Name)
// read into detected adapters, with their vendor and generation.
#include <string_view>
#include <vector>

#include "utils/gpu/gpu_device.hpp"

namespace pelmora::gpu {

// Skips blank lines, lines with fewer than three fields, empty names, the header
// and repeated names; numbers the adapters kept from 0 in listing order.
std::vector<GpuDevice> parse_adapter_listing(std::string_view listing);

// Runs the listing; empty when it cannot start or fails. Never fails.
std::vector<GpuDevice> detect_gpus();

}  // namespace pelmora::gpu
