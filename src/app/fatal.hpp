#pragma once
#include <string>

namespace pelmora::app {

inline constexpr int kFatalExitCode = 101;

// Writes the message and a line feed on standard error and ends the process with 101.
[[noreturn]] void fatal_startup_error(const std::string& message);

}  // namespace pelmora::app
