/*
 * Gets the driver and CUDA versions by running nvidia-smi two or three times. Each step yields an
 * optional value, so a failed run, a failing exit code and an empty answer all look the same to
 * the caller.
 */
#include "core/speech/gpu/nvidia_versions.hpp"

#include "core/speech/gpu/tool_run.hpp"
#include "utils/log/logger.hpp"
#include "utils/text/text.hpp"

namespace pelmora::core::speech::gpu {
namespace {

constexpr const char* kNvidiaSmi = "nvidia-smi";

// The whole trimmed answer of a query that ran and succeeded, unless empty.
std::optional<std::string> query(const char* field) {
  // These format options leave the bare value, without a column title or unit, so trimming is all
  // the parsing needed.
  auto run = run_tool(kNvidiaSmi, {std::string("--query-gpu=") + field, "--format=csv,noheader,nounits"});
  if (!run || !run->succeeded()) return std::nullopt;
  std::string_view answer = trim_unicode(run->text);
  if (answer.empty()) return std::nullopt;
  return std::string(answer);
}

std::optional<std::string> cuda_version_from_plain_run() {
  auto run = run_tool(kNvidiaSmi, {});
  if (!run || !run->succeeded()) return std::nullopt;
  return cuda_version_from_table(run->text);
}

}  // namespace

std::optional<std::string> cuda_version_from_table(std::string_view table) {
  for (std::string_view line : split_lines(table)) {
    if (line.find("CUDA Version") == std::string_view::npos) continue;
    constexpr std::string_view kLabel = "CUDA Version:";
    auto label = line.find(kLabel);
    // A line that mentions "CUDA Version" without the colon ends the search; later lines are not
    // tried.
    if (label == std::string_view::npos) return std::nullopt;
    std::string_view word = first_word(line.substr(label + kLabel.size()));
    if (word.empty()) return std::nullopt;
    return std::string(word);
  }
  return std::nullopt;
}

std::optional<NvidiaVersions> query_nvidia_versions() {
  NvidiaVersions versions;
  versions.driver_version = query("driver_version");
  if (versions.driver_version) log::debug("NVIDIA 驱动版本: {}", *versions.driver_version);

  versions.cuda_version = query("cuda_version");
  // "N/A" is treated as no answer, so that the plain table is tried next.
  if (versions.cuda_version == "N/A") versions.cuda_version.reset();
  if (versions.cuda_version) {
    log::debug("CUDA 版本: {}", *versions.cuda_version);
    return versions;
  }

  versions.cuda_version = cuda_version_from_plain_run();
  if (versions.cuda_version) log::debug("CUDA 版本 (从 nvidia-smi 输出解析): {}", *versions.cuda_version);
  // One version is enough for a result: with the driver version alone, cuda_version stays empty.
  if (!versions.cuda_version && !versions.driver_version) {
    log::warn("无法获取 NVIDIA 信息，nvidia-smi 可能未安装或不可用");
    return std::nullopt;
  }
  return versions;
}

}  // namespace pelmora::core::speech::gpu
