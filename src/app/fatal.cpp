#include "app/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace pelmora::app {

void fatal_startup_error(const std::string& message) {
  std::string line = message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(nullptr);
  std::_Exit(kFatalExitCode);
}

}  // namespace pelmora::app
