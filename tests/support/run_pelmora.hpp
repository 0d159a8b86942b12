#pragma once
// Runs the real executable (for example `--invoke`) with the current environment.
#include <string>
#include <vector>

#include "utils/system/process.hpp"

namespace pelmora::testing {

ProcessOutput run_pelmora(const std::vector<std::string>& args);
// `pelmora --invoke <command> <json>`.
ProcessOutput invoke_pelmora(const std::string& command, const std::string& json = "{}");

}  // namespace pelmora::testing
