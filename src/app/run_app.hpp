#pragma once
#include <memory>

namespace pelmora::platform {
class AppDriver;
}

namespace pelmora::app {

// The process's run: headless `--invoke`, or the desktop window. Returns the exit
// code. Only a test executable passes a driver, which then drives the window.
int run_app(int argc, char** argv, std::shared_ptr<platform::AppDriver> driver = nullptr);

}  // namespace pelmora::app
