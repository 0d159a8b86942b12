#include "core/speech/gpu_names.hpp"

#include "utils/gpu/tool_run.hpp"
#include "utils/text.hpp"

namespace pelmora::core::speech {

GpuSummary query_gpu_names() {
  GpuSummary summary;
  auto run = gpu::run_tool("wmic", {"path", "win32_VideoController", "get", "name"});
  if (!run) return summary;
  auto names = split_nth(run->text, 1);  // the first line is the header
  if (names.empty()) return summary;
  summary.available = true;
  summary.name = std::move(names.front());
  return summary;
}

}  // namespace pelmora::core::speech
