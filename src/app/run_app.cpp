#include "app/run_app.hpp"

#include <cstring>
#include <iostream>

#include "app/headless_invoke.hpp"
#include "app/startup.hpp"

namespace pelmora::app {

int run_app(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--invoke") == 0)
    return run_headless_invoke(argv[2], argc >= 4 ? argv[3] : "{}");
  prepare_process();
  std::cerr << "Failed to setup app: no desktop shell in this build" << std::endl;
  return 101;
}

}  // namespace pelmora::app
