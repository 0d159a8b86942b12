#pragma once
// A graphics adapter as detection finds it: maker, NVIDIA chip generation,
// memory and the driver's versions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::core::speech::gpu {

enum class GpuVendor { Nvidia, Amd, Intel, Unknown };
enum class GpuArchitecture { Turing, Ampere, AdaLovelace, Blackwell, Unknown };

// "Nvidia", "Amd", "Intel", "Unknown".
std::string_view vendor_name(GpuVendor vendor);
// For people: "Ada Lovelace" with its blank.
std::string_view architecture_display_name(GpuArchitecture architecture);
// For log lines: the value's own name, "AdaLovelace".
std::string_view architecture_value_name(GpuArchitecture architecture);
// For log lines, an optional generation: "Some(Ampere)" or "None".
std::string architecture_debug_text(const std::optional<GpuArchitecture>& architecture);

// What every description of an adapter holds, in this order.
struct AdapterFields {
  bool available = false;
  std::optional<std::string> name;
  std::optional<std::uint64_t> memory_mb;
  std::optional<std::string> cuda_version;
  std::optional<std::string> driver_version;
  std::int32_t device_id = 0;  // position in the detected list
};

struct GpuDevice : AdapterFields {
  GpuVendor vendor = GpuVendor::Unknown;
  std::optional<GpuArchitecture> architecture;  // NVIDIA adapters only
  bool is_discrete = false;
};

struct GpuDetection {
  std::vector<GpuDevice> devices;
  std::optional<std::size_t> recommended_device;
  bool gpu_available = false;
  std::optional<std::string> fallback_reason;
};

inline constexpr const char* kNoGpuFound = "未检测到任何 GPU 设备";

}  // namespace pelmora::core::speech::gpu
