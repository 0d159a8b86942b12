#pragma once
// One run of a system tool that describes the graphics adapters, found by its
// bare name on PATH, waited for without a time limit.
#include <optional>
#include <string>
#include <vector>

namespace pelmora::core::speech::gpu {

struct ToolRun {
  int exit_code = -1;  // -1 when ended by a signal
  std::string text;    // standard output as UTF-8, malformed bytes as U+FFFD
  bool succeeded() const { return exit_code == 0; }
};

// None when the program cannot be started. Standard error is not read.
std::optional<ToolRun> run_tool(const std::string& program, std::vector<std::string> args);

}  // namespace pelmora::core::speech::gpu
