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

  // Settings store (data.db): connection pool time limits.
  struct SettingsStore {
    std::chrono::milliseconds connection_timeout{30'000};    // building the pool, each checkout
    std::chrono::milliseconds idle_timeout{600'000};
    std::chrono::milliseconds max_lifetime{1'800'000};
    std::chrono::milliseconds maintenance_interval{30'000};  // also the delay of the first pass
    std::chrono::milliseconds busy_timeout{5'000};           // per statement, on a locked file
  } settings_store;

  // AI assistant: the check of the local model server.
  struct Ai {
    std::chrono::milliseconds lm_studio_check_timeout{3'000};
  } ai;
};

// The process-wide environment; a snapshot that stays valid while held.
std::shared_ptr<const Environment> environment();
// For tests only.
void set_environment(Environment env);

SystemTime now();
void sleep_for(std::chrono::milliseconds duration);

}  // namespace pelmora::app
