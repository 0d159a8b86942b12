/*
 * Turns a list of graphics adapters into numbered GpuDevice records. detect_gpus takes the list
 * from the wmic tool or, where that cannot start, from sysfs. Both routes meet in devices_from,
 * which drops repeated names, classifies each adapter by its name and logs it.
 */
#include "core/speech/gpu/adapter_listing.hpp"

#include <limits>
#include <string>

#include "core/speech/gpu/gpu_classify.hpp"
#include "core/speech/gpu/tool_run.hpp"
#include "utils/log/logger.hpp"
#include "utils/text/debug_text.hpp"
#include "utils/text/decimal_text.hpp"
#include "utils/text/text.hpp"

namespace pelmora::core::speech::gpu {
namespace {

// AdapterRAM in bytes; 0, an empty field or anything unreadable gives no size.
std::optional<std::uint64_t> memory_mb_of(std::string_view field) {
  auto bytes = unsigned_from_text(trim_unicode(field), std::numeric_limits<std::uint64_t>::max());
  if (!bytes || *bytes == 0) return std::nullopt;
  // Whole megabytes, rounded down: 4293918720 bytes give 4095.
  return *bytes >> 20;
}

// Keeps empty fields, so positions stay fixed: "a,,b" gives three fields and an empty line gives
// one. Quotes have no special meaning.
std::vector<std::string_view> split_at_commas(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    auto comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

// Names are compared exactly, so two identical cards count as one device.
bool already_listed(const std::vector<GpuDevice>& devices, std::string_view name) {
  for (const auto& device : devices)
    if (device.name && *device.name == name) return true;
  return false;
}

GpuDevice adapter(std::string name, std::optional<std::uint64_t> memory_mb, std::int32_t device_id) {
  GpuDevice device;
  device.available = true;
  device.vendor = classify_gpu_vendor(name);
  if (device.vendor == GpuVendor::Nvidia) device.architecture = classify_gpu_architecture(name);
  // Judged by vendor alone; the memory size plays no part.
  device.is_discrete = device.vendor == GpuVendor::Nvidia || device.vendor == GpuVendor::Amd;
  device.memory_mb = memory_mb;
  device.device_id = device_id;
  // The name is moved last, since the classification above still reads it.
  device.name = std::move(name);
  return device;
}

void log_adapter(const GpuDevice& d) {
  auto memory = d.memory_mb ? std::optional<std::string>(std::to_string(*d.memory_mb)) : std::nullopt;
  log::debug("检测到 GPU {}: {} (厂商: {}, 架构: {}, 显存: {} MB, 独显: {})", d.device_id, d.name.value_or(""),
             vendor_name(d.vendor), architecture_debug_text(d.architecture), debug_option(memory), d.is_discrete);
}

}  // namespace

std::vector<GpuDevice> devices_from(const std::vector<NamedAdapter>& listed) {
  std::vector<GpuDevice> devices;
  for (const auto& [name, memory_mb] : listed) {
    if (already_listed(devices, name)) {
      log::debug("跳过重复的 GPU: {}", name);
      continue;
    }
    // The number is the count of devices kept so far, so a skipped repeat leaves no gap: A, A, B
    // become A 0 and B 1.
    devices.push_back(adapter(name, memory_mb, static_cast<std::int32_t>(devices.size())));
    log_adapter(devices.back());
  }
  return devices;
}

std::vector<GpuDevice> parse_adapter_listing(std::string_view listing) {
  std::vector<NamedAdapter> listed;
  for (std::string_view line : split_lines(listing)) {
    if (trim_unicode(line).empty()) continue;
    auto fields = split_at_commas(line);
    if (fields.size() < 3) continue;
    std::string_view name = trim_unicode(fields[2]);
    // The header's third field is the word "Name", matched here in any case.
    if (name.empty() || unicode_lower(name) == "name") continue;
    listed.push_back({std::string(name), memory_mb_of(fields[1])});
  }
  return devices_from(listed);
}

std::vector<GpuDevice> detect_gpus() {
  log::debug("开始检测 GPU 设备...");
  std::vector<GpuDevice> devices;
  // The listing's columns come as Node, AdapterRAM, Name whatever the order asked for here, and
  // parse_adapter_listing relies on that.
  auto run = run_tool("wmic", {"path", "win32_VideoController", "get", "Name,AdapterRAM", "/format:csv"});
  if (!run)
    devices = devices_from(named_sysfs_adapters());
  else if (run->succeeded())
    devices = parse_adapter_listing(run->text);
  log::info("共检测到 {} 个 GPU 设备", devices.size());
  return devices;
}

}  // namespace pelmora::core::speech::gpu
