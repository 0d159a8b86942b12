#pragma once
// The clock and the sleeps every part shares. Defaults are the system's; tests
// install their own to step time, no IPC command can.
#include <chrono>
#include <functional>

#include "utils/text/time.hpp"

namespace pelmora {

struct Clock {
  std::function<SystemTime()> now = [] { return std::chrono::system_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // default: std::this_thread::sleep_for
};

// For tests only. The clock is read through current_settings<Clock>() (utils/system/process_settings.hpp).
void install_clock(Clock clock);

SystemTime now();
void sleep_for(std::chrono::milliseconds duration);

}  // namespace pelmora
