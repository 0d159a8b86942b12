#pragma once
#include <memory>

#include "app/subsystem_settings.hpp"

namespace pelmora::platform {
class AppDriver;
}

namespace pelmora::app {

// The process's run: headless `--invoke`, or the desktop window. Returns the exit
// code. Only a test executable passes a driver, which then drives the window, and
// settings other than the real ones.
int run_app(int argc, char** argv, std::shared_ptr<platform::AppDriver> driver = nullptr,
            const SubsystemSettings& settings = {});

}  // namespace pelmora::app
