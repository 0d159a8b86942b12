#pragma once
// Graphics adapters and GPU settings as the page sees them: keys in declared
// order; GpuInfo and GpuConfig also read from arguments.
#include <optional>
#include <string>

#include "core/speech/gpu/gpu_config.hpp"
#include "core/speech/gpu/gpu_device.hpp"
#include "core/speech/gpu_names.hpp"
#include "utils/json/json.hpp"
#include "utils/json/value_decoder.hpp"

namespace pelmora::ipc {

// The six fields every adapter record starts with; also the quick probe's summary.
Json to_json(const core::speech::gpu::AdapterFields& adapter);
Json to_json(const core::speech::gpu::GpuInfo& info);
Json to_json(const core::speech::gpu::RecommendedGpuConfig& config);
// Devices as GpuInfo, then the report of the recommended one (null when none).
Json to_json(const core::speech::gpu::GpuDetection& detection, const std::optional<std::string>& report);

}  // namespace pelmora::ipc

namespace pelmora {
template <>
struct RecordCodec<core::speech::gpu::GpuInfo> {
  static constexpr std::string_view name = "GpuInfo";
  static constexpr std::size_t members = 9;
  static Result<core::speech::gpu::GpuInfo> decode(RecordFields& fields);
};
template <>
struct RecordCodec<core::speech::gpu::GpuConfig> {
  static constexpr std::string_view name = "GpuConfig";
  static constexpr std::size_t members = 4;
  static Result<core::speech::gpu::GpuConfig> decode(RecordFields& fields);
};
}  // namespace pelmora
