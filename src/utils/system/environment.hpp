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
#include "utils/zaliqo_hosts.hpp"

namespace pelmora {

struct Environment {
  std::function<SystemTime()> now = [] { return std::chrono::system_clock::now(); };
  std::function<void(std::chrono::milliseconds)> sleep;  // default: std::this_thread::sleep_for

  // Subsystems add their own addresses and limits below, one block each.

  // Link resolution and the data services (local service, Olvarn).
  struct DataServices {
    // Bases (scheme and host, no path) of the platform's web host and ies host.
    std::string platform_web_base = "https://" + std::string(zaliqo_hosts::kWebHost);
    std::string platform_ies_base = "https://" + std::string(zaliqo_hosts::kIesHost);
    // The local link-parsing and download service.
    std::string local_service_base = "http://127.0.0.1:38080";
    // The resolver's per-request limit and the local /parse lookup's.
    std::chrono::milliseconds resolver_timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds local_parse_timeout{std::chrono::seconds(45)};
    std::chrono::milliseconds local_download_timeout{std::chrono::seconds(600)};
    std::chrono::milliseconds olvarn_health_timeout{std::chrono::seconds(5)};
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(10)};
    // How long one unit of the `timeout_secs` setting lasts.
    std::chrono::milliseconds timeout_secs_unit{std::chrono::seconds(1)};
  } data_services;
};

// The process-wide environment; a snapshot that stays valid while held.
std::shared_ptr<const Environment> environment();
// For tests only.
void set_environment(Environment env);

SystemTime now();
void sleep_for(std::chrono::milliseconds duration);

}  // namespace pelmora
