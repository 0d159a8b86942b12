#pragma once
// The data services' five settings, held once for the process in memory; every
// operation copies them (read_mcp_config) and builds its own client.
#include <cstdint>
#include <optional>
#include <string>

namespace pelmora::core::dataservices {

struct McpSettings {
  std::string zq_mcp_url = "http://127.0.0.1:3000";  // reported only; never used to reach the service
  std::string olvarn_mcp_url = "http://127.0.0.1:3001";
  std::uint64_t request_interval_ms = 1000;
  std::uint64_t timeout_secs = 30;
  std::uint32_t max_retries = 3;

  bool operator==(const McpSettings&) const = default;
};

// The values update_mcp_config was given; absent ones stay as they are.
struct McpSettingsUpdate {
  std::optional<std::string> zq_mcp_url{};
  std::optional<std::string> olvarn_mcp_url{};
  std::optional<std::uint64_t> request_interval_ms{};
  std::optional<std::uint32_t> max_retries{};
  std::optional<std::uint64_t> timeout_secs{};
};

// A copy of the process-wide settings (the defaults until a write).
McpSettings read_mcp_config();
// Replaces exactly the given values, all at once.
void write_mcp_config(const McpSettingsUpdate& update);

}  // namespace pelmora::core::dataservices
