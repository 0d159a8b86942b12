#pragma once
// Shared by the data-service suites: endpoints pointed at loopback stand-ins,
// and commands run through the real command table.
#include <string>

#include "commands/register_all.hpp"
#include "support/call_command.hpp"
#include "support/loopback_server.hpp"
#include "utils/system/environment.hpp"

namespace pelmora::testing {

inline std::string closed_base() { return "http://127.0.0.1:" + std::to_string(closed_port()); }

// Every outside address on loopback (closed ports unless given) and short limits.
inline Environment loopback_environment() {
  Environment env;
  auto& ds = env.data_services;
  ds.platform_web_base = closed_base();
  ds.platform_ies_base = closed_base();
  ds.local_service_base = closed_base();
  ds.resolver_timeout = std::chrono::seconds(5);
  ds.local_parse_timeout = std::chrono::seconds(5);
  ds.local_download_timeout = std::chrono::seconds(5);
  ds.olvarn_health_timeout = std::chrono::seconds(5);
  ds.connect_timeout = std::chrono::seconds(2);
  ds.timeout_secs_unit = std::chrono::milliseconds(100);
  return env;
}

inline ipc::Answer invoke_command(const std::string& name, const Json& args = Json::object()) {
  return call_command(commands::command_table(), name, args, nullptr);
}

}  // namespace pelmora::testing
