/*
 * Keeps one set of data-service settings for the whole process, behind a lock that lets readers
 * share and writers exclude.
 */
#include "core/dataservices/mcp_settings.hpp"

#include <mutex>
#include <shared_mutex>

namespace pelmora::core::dataservices {
namespace {

struct HeldSettings {
  std::shared_mutex lock;
  McpSettings settings;  // guarded by `lock`
};

HeldSettings& held_settings() {
  static HeldSettings held;  // created once, on first use
  return held;
}

}  // namespace

// The copy is made under the lock, so later writes do not change what the caller holds.
McpSettings read_mcp_config() {
  auto& held = held_settings();
  std::shared_lock lock(held.lock);
  return held.settings;
}

// Absent fields keep their values. One exclusive lock covers the whole update, so no reader sees
// half of it.
void write_mcp_config(const McpSettingsUpdate& update) {
  auto& held = held_settings();
  std::unique_lock lock(held.lock);
  McpSettings& s = held.settings;
  if (update.zq_mcp_url) s.zq_mcp_url = *update.zq_mcp_url;
  if (update.olvarn_mcp_url) s.olvarn_mcp_url = *update.olvarn_mcp_url;
  if (update.request_interval_ms) s.request_interval_ms = *update.request_interval_ms;
  if (update.max_retries) s.max_retries = *update.max_retries;
  if (update.timeout_secs) s.timeout_secs = *update.timeout_secs;
}

}  // namespace pelmora::core::dataservices
