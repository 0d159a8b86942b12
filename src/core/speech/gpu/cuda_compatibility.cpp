/*
 * Decides whether a device's CUDA version is enough for its architecture and words the advice when
 * it is not. check_cuda_compatibility gets the minimum from required_cuda_version and compares
 * both versions as number triplets. The advice asks the same function for the minimum, so the text
 * and the verdict agree.
 */
#include "core/speech/gpu/cuda_compatibility.hpp"

#include <limits>
#include <vector>

#include "utils/log/logger.hpp"
#include "utils/text/debug_text.hpp"
#include "utils/text/decimal_text.hpp"
#include "utils/text/text.hpp"

namespace pelmora::core::speech::gpu {
namespace {

std::optional<std::uint32_t> version_part(std::string_view text) {
  auto value = unsigned_from_text(text, std::numeric_limits<std::uint32_t>::max());
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::string_view display_name(const std::optional<GpuArchitecture>& architecture) {
  return architecture_display_name(architecture.value_or(GpuArchitecture::Unknown));
}

// Compares number by number from the left, so "11.10" satisfies "11.8", which a text comparison
// would deny. A version that is absent or cannot be read does not satisfy the requirement.
bool at_least(const std::optional<std::string>& current, std::string_view required) {
  if (!current) return false;
  auto have = parse_version_triplet(*current);
  auto need = parse_version_triplet(required);
  return have && need && *have >= *need;
}

std::optional<std::string> quoted(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return debug_quoted(*text);
}

}  // namespace

// Stops after three parts and ignores the rest. A missing or unreadable later part counts as 0,
// while an unreadable first part gives no version: "11.8" becomes 11, 8, 0, "12.x.1" becomes 12,
// 0, 1, and "abc" gives nothing.
std::optional<VersionTriplet> parse_version_triplet(std::string_view text) {
  text = trim_unicode(text);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0; parts.size() < 3;) {
    auto dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  auto major = version_part(parts[0]);
  if (!major) return std::nullopt;
  VersionTriplet triplet{*major, 0, 0};
  for (std::size_t i = 1; i < parts.size(); ++i) triplet[i] = version_part(parts[i]).value_or(0);
  return triplet;
}

// An absent architecture is treated as Unknown, which shares the lowest minimum with Turing. A new
// architecture needs its own case, or it falls through to the final "10.0".
std::string_view required_cuda_version(const std::optional<GpuArchitecture>& architecture) {
  switch (architecture.value_or(GpuArchitecture::Unknown)) {
    case GpuArchitecture::Turing: return "10.0";
    case GpuArchitecture::Ampere: return "11.0";
    case GpuArchitecture::AdaLovelace: return "11.8";
    case GpuArchitecture::Blackwell: return "12.0";
    case GpuArchitecture::Unknown: return "10.0";
  }
  return "10.0";
}

CudaCompatibility check_cuda_compatibility(const GpuDevice& device) {
  CudaCompatibility result;
  result.required_cuda = std::string(required_cuda_version(device.architecture));
  result.current_cuda = device.cuda_version;
  // Ada Lovelace with "11.7" compares 11, 7, 0 with 11, 8, 0 and fails; "11.8" just passes.
  result.compatible = at_least(device.cuda_version, result.required_cuda);
  const std::string current = debug_option(quoted(device.cuda_version));
  if (result.compatible) {
    log::info("CUDA 版本兼容: 当前版本 {}, 架构 {} 需要 {}", current, display_name(device.architecture),
              result.required_cuda);
  } else {
    // The advice is filled in on this branch alone, so a compatible result carries none from here.
    result.upgrade_advice = cuda_upgrade_advice(device.architecture, device.cuda_version);
    log::warn("CUDA 版本不兼容: 当前版本 {}, 架构 {} 需要 {} 或更高版本", current, display_name(device.architecture),
              result.required_cuda);
  }
  return result;
}

std::string cuda_upgrade_advice(const std::optional<GpuArchitecture>& architecture,
                                const std::optional<std::string>& current_version) {
  // The version is shown as it was detected, even when it could not be parsed.
  std::string advice = current_version ? "当前 CUDA 版本: " + *current_version : "未检测到 CUDA 版本";
  advice += "\n\n您的 ";
  advice += display_name(architecture);
  advice += " 架构显卡需要 CUDA ";
  advice += required_cuda_version(architecture);
  advice += " 或更高版本。\n\n建议操作:\n1. 访问 NVIDIA 驱动下载页面: ";
  advice += kNvidiaDriverPage;
  advice +=
      "\n2. 下载并安装最新版本的 NVIDIA 驱动程序\n3. 重启计算机后重新运行本应用\n\n"
      "注意: 更新驱动程序会自动包含对应的 CUDA 运行时支持。";
  return advice;
}

}  // namespace pelmora::core::speech::gpu
