#pragma once
// The speech engine's quick look at the graphics adapters: the first name the
// system lists, nothing else.
#include "core/speech/gpu/gpu_device.hpp"

namespace pelmora::core::speech {

// Only `available` and `name` are ever filled; device_id stays 0.
using GpuSummary = gpu::AdapterFields;

// Reads the listing whatever the program's exit status; unavailable when it
// lists no name. When it cannot be started, the first sysfs adapter is taken.
GpuSummary query_gpu_names();

}  // namespace pelmora::core::speech
