/*
 * Starts the built executable through run_process and turns a failed start into an exception, so
 * callers receive a process output without having to check for one.
 */
#include "support/run_pelmora.hpp"

#include <stdexcept>

#include "support/tree_paths.hpp"

namespace pelmora::testing {

ProcessOutput run_pelmora(const std::vector<std::string>& args) {
  auto result = run_process(ProcessSpec{PELMORA_EXECUTABLE, args, std::nullopt, {}});
  if (!result) throw std::runtime_error("cannot start pelmora: " + result.error());
  return *result;
}

ProcessOutput invoke_pelmora(const std::string& command, const std::string& json) {
  return run_pelmora({"--invoke", command, json});
}

}  // namespace pelmora::testing
