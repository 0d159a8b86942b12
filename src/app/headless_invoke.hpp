#pragma once
#include <string>

namespace pelmora::app {

// `pelmora --invoke <command> '<json object>'`: runs one command through the real
// dispatcher without a window. Prints the JSON result on standard output (exit 0)
// or the rejection text on standard error (exit 1); events go to standard error.
int run_headless_invoke(const std::string& command, const std::string& args_json);

}  // namespace pelmora::app
