#pragma once
// Whether the CUDA version an NVIDIA driver reports is recent enough for the
// adapter's generation, and what to tell the user when it is not.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/speech/gpu/gpu_device.hpp"

namespace pelmora::core::speech::gpu {

using VersionTriplet = std::array<std::uint32_t, 3>;  // major, minor, patch

// "12.4" -> 12.4.0, "11.8.89" -> 11.8.89, "12" and "12.x" -> 12.0.0; none when
// the major number cannot be read ("N/A", ""). Parts after the third are ignored.
std::optional<VersionTriplet> parse_version_triplet(std::string_view text);

// The lowest CUDA version each generation needs; an absent generation counts as Unknown.
std::string_view required_cuda_version(const std::optional<GpuArchitecture>& architecture);

struct CudaCompatibility {
  std::string required_cuda;
  std::optional<std::string> current_cuda;
  bool compatible = false;
  std::optional<std::string> upgrade_advice;  // exactly when not compatible
};

// Writes one INFO (compatible) or WARN (not) line. A version that cannot be read
// ranks below every readable one.
CudaCompatibility check_cuda_compatibility(const GpuDevice& device);

// Ten lines joined by line feeds, none after the last.
std::string cuda_upgrade_advice(const std::optional<GpuArchitecture>& architecture,
                                const std::optional<std::string>& current_version);

inline constexpr const char* kNvidiaDriverPage = "https://www.nvidia.com/Download/index.aspx";

}  // namespace pelmora::core::speech::gpu
