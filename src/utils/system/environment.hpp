#pragma once
// Everything a test must redirect: outside addresses, ports, time limits, sleeps
// and the clock. Defaults are the real values; tests replace them, no IPC command can.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "utils/text/time.hpp"

namespace pelmora {

struct Environment {
  std::function<SystemTime()> now = [] { return std::chrono::system_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // default: std::this_thread::sleep_for
};

// The process-wide environment; a snapshot that stays valid while held.
std::shared_ptr<const Environment> environment();
// For tests only.
void set_environment(Environment env);

SystemTime now();
void sleep_for(std::chrono::milliseconds duration);

}  // namespace pelmora
