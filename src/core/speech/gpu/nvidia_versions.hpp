#pragma once
// The NVIDIA driver's own report of its version and of the CUDA version it
// supports, through nvidia-smi.
#include <optional>
#include <string>
#include <string_view>

namespace pelmora::core::speech::gpu {

struct NvidiaVersions {
  std::optional<std::string> cuda_version;
  std::optional<std::string> driver_version;
};

// The CUDA version from nvidia-smi's plain table: the first line that mentions
// "CUDA Version" decides; the first word after its "CUDA Version:".
std::optional<std::string> cuda_version_from_table(std::string_view table);

// Asks the driver query, the CUDA query and, when that gives nothing, the plain
// table. None when neither version was found. With several adapters the queries
// answer one line each; the whole trimmed answer is kept.
std::optional<NvidiaVersions> query_nvidia_versions();

}  // namespace pelmora::core::speech::gpu
