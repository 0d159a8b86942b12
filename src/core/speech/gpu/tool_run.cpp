/*
 * Runs a program through run_process and hands back its exit code and cleaned text; a failing exit
 * code still yields a ToolRun.
 */
#include "core/speech/gpu/tool_run.hpp"

#include "utils/system/process.hpp"
#include "utils/text/utf8.hpp"

namespace pelmora::core::speech::gpu {

std::optional<ToolRun> run_tool(const std::string& program, std::vector<std::string> args) {
  auto run = run_process(ProcessSpec{program, std::move(args), std::nullopt, {}});
  if (!run) return std::nullopt;
  return ToolRun{run->exit_code, utf8_lossy(run->out)};
}

}  // namespace pelmora::core::speech::gpu
