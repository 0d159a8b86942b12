/*
 * Flushes all C output streams before _Exit, which runs no destructors or atexit handlers.
 */
#include "app/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "utils/log/stderr_line.hpp"

namespace pelmora::app {

void fatal_startup_error(const std::string& message) {
  print_error_line(message);
  std::fflush(nullptr);
  std::_Exit(kFatalExitCode);
}

}  // namespace pelmora::app
