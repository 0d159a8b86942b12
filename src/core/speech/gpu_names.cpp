/*
 * Takes the first adapter name from wmic, or from sysfs when wmic cannot be started.
 */
#include "core/speech/gpu_names.hpp"

#include "core/speech/gpu/sysfs_adapters.hpp"
#include "core/speech/gpu/tool_run.hpp"
#include "utils/text/text.hpp"

namespace pelmora::core::speech {

GpuSummary query_gpu_names() {
  GpuSummary summary;
  auto run = gpu::run_tool("wmic", {"path", "win32_VideoController", "get", "name"});
  std::vector<std::string> names;
  // A started wmic that lists no name does not lead to sysfs; the summary is then returned
  // unavailable.
  if (run) {
    names = split_nth(run->text, 1);  // the first line is the header
  } else {
    for (auto& adapter : gpu::named_sysfs_adapters()) names.push_back(std::move(adapter.name));
  }
  if (names.empty()) return summary;
  summary.available = true;
  summary.name = std::move(names.front());
  return summary;
}

}  // namespace pelmora::core::speech
