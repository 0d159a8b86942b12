/*
 * Sends HTTP requests under a client's time limits and keeps one process-wide client whose
 * settings can be read and changed from several threads. A client turns its timeout setting into
 * limits when it is built, and send() applies them to each request unless the caller brings its
 * own total limit. The shared client is created on first use, and the config functions reach it
 * through its reader-writer lock.
 */
#include "core/mcp_client.hpp"

#include <limits>
#include <mutex>
#include <shared_mutex>

#include "app/environment.hpp"

namespace pelmora::core {
namespace {

// The limits of a client built for `timeout_secs`. A limit too large to express
// cannot be set; the client then runs with no limits at all.
HttpLimits build_limits(std::uint64_t timeout_secs) {
  auto env = app::environment();
  const auto unit = static_cast<std::uint64_t>(env->data_services.timeout_secs_unit.count());
  const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  // Dividing the maximum avoids overflow in the product and keeps it within the signed range; the
  // unit test prevents division by zero. With a unit of 1000, a timeout of 30 gives 30000 ms.
  if (unit != 0 && timeout_secs > max / unit) return HttpLimits{};
  return HttpLimits{std::chrono::milliseconds(static_cast<std::int64_t>(timeout_secs * unit)),
                    env->data_services.connect_timeout};
}

// The lock guards the client's settings: hold it shared to read them and exclusive to change them.
struct GlobalMcpClient {
  std::shared_mutex lock;
  McpClient client;
};

GlobalMcpClient& global_client() {
  static GlobalMcpClient instance;  // created once, on first use
  return instance;
}

}  // namespace

Json to_json(const McpSettings& settings) {
  Json out = Json::object();
  out["zq_mcp_url"] = settings.zq_mcp_url;
  out["olvarn_mcp_url"] = settings.olvarn_mcp_url;
  out["request_interval_ms"] = settings.request_interval_ms;
  out["max_retries"] = settings.max_retries;
  out["timeout_secs"] = settings.timeout_secs;
  return out;
}

Json to_json(const OlvarnSearchResult& result) {
  Json out = Json::object();
  out["videos"] = to_json(result.videos);
  out["total"] = result.total;
  return out;
}

McpClient::McpClient() : McpClient(McpSettings{}) {}

// The limits are computed from the settings_ member because the parameter has already been moved
// from. This relies on settings_ being declared before limits_ in the class.
McpClient::McpClient(McpSettings settings)
    : settings_(std::move(settings)), limits_(build_limits(settings_.timeout_secs)) {}

McpClient McpClient::from_settings(const McpSettings& settings) { return McpClient(settings); }

Result<http::Response, http::Error> McpClient::send(http::Request request,
                                                    std::optional<std::chrono::milliseconds> request_timeout) const {
  auto total = request_timeout ? request_timeout : limits_.total;
  // Below, 0 stands for an absent limit, so a real limit of zero must fail here or it would be
  // taken for no limit.
  if (total && total->count() <= 0)
    return err(http::Error{http::ErrorKind::Timeout, "operation timed out after 0 milliseconds"});
  request.timeout = total.value_or(std::chrono::milliseconds(0));
  request.connect_timeout = limits_.connect.value_or(std::chrono::milliseconds(0));
  return http::perform(request);
}

// Forces the construction early; it reads the environment, which must be ready by then.
void init_mcp_client_global() { (void)global_client(); }

McpSettings read_mcp_config() {
  auto& global = global_client();
  std::shared_lock lock(global.lock);
  // The returned copy is made before the lock is released.
  return global.client.settings();
}

void write_mcp_config(const McpSettingsUpdate& update) {
  auto& global = global_client();
  // One exclusive lock covers the whole update, so a reader sees none or all of it. Absent fields
  // keep their value, while a present 0 or empty text is stored.
  std::unique_lock lock(global.lock);
  McpSettings& s = global.client.settings_;
  if (update.zq_mcp_url) s.zq_mcp_url = *update.zq_mcp_url;
  if (update.olvarn_mcp_url) s.olvarn_mcp_url = *update.olvarn_mcp_url;
  if (update.request_interval_ms) s.request_interval_ms = *update.request_interval_ms;
  if (update.max_retries) s.max_retries = *update.max_retries;
  if (update.timeout_secs) s.timeout_secs = *update.timeout_secs;
}

}  // namespace pelmora::core
