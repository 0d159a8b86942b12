#pragma once
// The test mode: end-to-end tests drive the real app through standard input.
// It is off unless the variable PELMORA_TEST_DRIVER is exactly "1"; nothing else
// turns it on. The request forms are listed in test_driver.cpp.
#include <memory>

#include "platform/desktop_app.hpp"

namespace pelmora::platform {

inline constexpr const char* kTestDriverVariable = "PELMORA_TEST_DRIVER";

// The driver for AppBuilder::driver when the variable asks for one; it starts
// reading requests once the first page has loaded.
std::shared_ptr<AppDriver> make_test_driver_if_asked();

}  // namespace pelmora::platform
