#pragma once
// The test mode: end-to-end tests drive the real app through standard input.
// It is off unless the variable PELMORA_TEST_DRIVER is exactly "1"; nothing else
// turns it on. The request forms are listed in test_driver.cpp.
#include "platform/gtk/app_state.hpp"

namespace pelmora::platform {

inline constexpr const char* kTestDriverVariable = "PELMORA_TEST_DRIVER";

// Starts reading requests once the first page has loaded, when the variable asks for it.
void start_test_driver_if_asked(DesktopApp::Impl& app);

}  // namespace pelmora::platform
