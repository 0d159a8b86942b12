/*
 * Encodes graphics adapters, recommended settings and the outcome of a detection, and decodes
 * adapter records and GPU settings that come back as arguments. The adapter encoder writes the
 * common fields, the GpuInfo encoder extends that object, and the detection encoder converts each
 * device to GpuInfo first. All devices in a detection therefore have the same nine keys.
 */
#include "ipc/records/gpu_records.hpp"

#include "ipc/encode.hpp"

namespace pelmora::ipc {
namespace gpu = core::speech::gpu;

Json to_json(const gpu::AdapterFields& a) {
  Json out = Json::object();
  out["available"] = a.available;
  out["name"] = to_json(a.name);
  out["memory_mb"] = to_json(a.memory_mb);
  out["cuda_version"] = to_json(a.cuda_version);
  out["driver_version"] = to_json(a.driver_version);
  out["device_id"] = a.device_id;
  return out;
}

// The cast to the base selects the AdapterFields overload; without it this function would call
// itself without end. The three further keys are added after the six common ones, which keeps the
// declared order.
Json to_json(const gpu::GpuInfo& info) {
  Json out = to_json(static_cast<const gpu::AdapterFields&>(info));
  out["vendor"] = to_json(info.vendor);
  out["architecture"] = to_json(info.architecture);
  out["is_discrete"] = info.is_discrete;
  return out;
}

Json to_json(const gpu::RecommendedGpuConfig& config) {
  Json out = Json::object();
  out["threads"] = config.threads;
  out["memory_limit_mb"] = config.memory_limit_mb;
  out["batch_size"] = config.batch_size;
  out["reason"] = config.reason;
  return out;
}

// The report comes from the caller as a separate argument, and its key is written as null when
// there is none.
Json to_json(const gpu::GpuDetection& detection, const std::optional<std::string>& report) {
  Json out = Json::object();
  out["devices"] = records_to_json(detection.devices,
                                   [](const gpu::GpuDevice& device) { return to_json(gpu::to_gpu_info(device)); });
  out["recommended_device"] = to_json(detection.recommended_device);
  out["gpu_available"] = detection.gpu_available;
  out["fallback_reason"] = to_json(detection.fallback_reason);
  out["compatibility_report"] = to_json(report);
  return out;
}

}  // namespace pelmora::ipc

namespace pelmora {

// Reads the six common fields first and then the three of GpuInfo, in the order the encoder writes
// them. `device_id` is a signed 32-bit number, while `memory_mb` is an optional unsigned 64-bit
// one.
Result<core::speech::gpu::GpuInfo> RecordCodec<core::speech::gpu::GpuInfo>::decode(RecordFields& f) {
  core::speech::gpu::GpuInfo info;
  PELMORA_TRY(info.available, f.get<bool>("available"));
  PELMORA_TRY(info.name, f.get<std::optional<std::string>>("name"));
  PELMORA_TRY(info.memory_mb, f.get<std::optional<std::uint64_t>>("memory_mb"));
  PELMORA_TRY(info.cuda_version, f.get<std::optional<std::string>>("cuda_version"));
  PELMORA_TRY(info.driver_version, f.get<std::optional<std::string>>("driver_version"));
  PELMORA_TRY(info.device_id, f.get<std::int32_t>("device_id"));
  PELMORA_TRY(info.vendor, f.get<std::optional<std::string>>("vendor"));
  PELMORA_TRY(info.architecture, f.get<std::optional<std::string>>("architecture"));
  PELMORA_TRY(info.is_discrete, f.get<bool>("is_discrete"));
  return info;
}

// Shares `threads`, `memory_limit_mb` and `batch_size` with the RecommendedGpuConfig encoder, but
// that record has no `enabled` key, and its `reason` is not read here.
Result<core::speech::gpu::GpuConfig> RecordCodec<core::speech::gpu::GpuConfig>::decode(RecordFields& f) {
  core::speech::gpu::GpuConfig config;
  PELMORA_TRY(config.enabled, f.get<bool>("enabled"));
  PELMORA_TRY(config.threads, f.get<std::uint32_t>("threads"));
  PELMORA_TRY(config.memory_limit_mb, f.get<std::uint64_t>("memory_limit_mb"));
  PELMORA_TRY(config.batch_size, f.get<std::uint32_t>("batch_size"));
  return config;
}

}  // namespace pelmora
