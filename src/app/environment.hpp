#pragma once
// Everything a test must redirect: outside addresses, ports, time limits, sleeps
// and the clock. Defaults are the real values; tests replace them, no IPC command can.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "utils/time.hpp"

namespace pelmora::app {

struct Environment {
  std::function<SystemTime()> now = [] { return std::chrono::system_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // default: std::this_thread::sleep_for

  // Subsystems add their own addresses and limits below, one block each.

  // Local speech-recognition service: the loopback port the client calls and the
  // launcher hands to the service in ASR_GPU_PORT.
  std::uint16_t asr_service_port = 38081;
};

// The process-wide environment; a snapshot that stays valid while held.
std::shared_ptr<const Environment> environment();
// For tests only.
void set_environment(Environment env);

SystemTime now();
void sleep_for(std::chrono::milliseconds duration);

}  // namespace pelmora::app
