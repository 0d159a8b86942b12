#pragma once
// pelmora-driven's driver: end-to-end tests drive the real app through standard
// input. It is off unless the variable PELMORA_TEST_DRIVER is exactly "1";
// nothing else turns it on. The request forms are listed in test_driver.cpp.
#include <memory>

#include "platform/desktop_app.hpp"

namespace pelmora::driven {

inline constexpr const char* kTestDriverVariable = "PELMORA_TEST_DRIVER";

bool test_driver_asked();
// Starts reading requests once the first page has loaded.
std::shared_ptr<platform::AppDriver> make_test_driver();

}  // namespace pelmora::driven
