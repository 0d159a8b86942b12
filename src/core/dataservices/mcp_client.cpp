#include "core/dataservices/mcp_client.hpp"

#include <limits>
#include <mutex>
#include <shared_mutex>

#include "core/dataservices/local_service.hpp"
#include "core/dataservices/olvarn_service.hpp"
#include "core/dataservices/parse_video_link.hpp"
#include "utils/environment.hpp"

namespace pelmora::core::dataservices {
namespace {

// The limits of a client built for `timeout_secs`. A limit too large to express
// cannot be set; the client then runs with no limits at all.
HttpLimits build_limits(std::uint64_t timeout_secs) {
  auto env = environment();
  const auto unit = static_cast<std::uint64_t>(env->data_services.timeout_secs_unit.count());
  const auto max = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
  if (unit != 0 && timeout_secs > max / unit) return HttpLimits{};
  return HttpLimits{std::chrono::milliseconds(static_cast<std::int64_t>(timeout_secs * unit)),
                    env->data_services.connect_timeout};
}

struct GlobalMcpClient {
  std::shared_mutex lock;
  McpClient client;
};

GlobalMcpClient& global_client() {
  static GlobalMcpClient instance;  // created once, on first use
  return instance;
}

}  // namespace

McpClient::McpClient() : McpClient(McpSettings{}) {}

McpClient::McpClient(McpSettings settings)
    : settings_(std::move(settings)), limits_(build_limits(settings_.timeout_secs)) {}

McpClient McpClient::from_settings(const McpSettings& settings) { return McpClient(settings); }

McpClient McpClient::cancelled_by(const CancelFlag& cancel) const {
  McpClient copy = *this;
  copy.cancel_ = &cancel;
  return copy;
}

Result<OlvarnVideoData, McpError> McpClient::parse_video_link(std::string_view link) const {
  return resolve_share_link(link, cancel_);
}

Result<void, McpError> McpClient::download_via_sidecar(std::string_view video_url,
                                                       const std::filesystem::path& output_path) const {
  return download_via_local_service(*this, video_url, output_path);
}

bool McpClient::check_zq_mcp_health() const { return local_service_healthy(*this); }

bool McpClient::check_olvarn_mcp_health() const { return olvarn_server_healthy(*this); }

Result<OlvarnSearchResult, McpError> McpClient::search_videos(const std::string& keyword, std::uint32_t count,
                                                              std::uint32_t scroll_times) const {
  return search_olvarn_videos(*this, keyword, count, scroll_times);
}

Result<std::vector<OlvarnVideoData>, McpError> McpClient::user_videos(const std::string& user_id) const {
  return olvarn_user_videos(*this, user_id);
}

Result<http::Response, http::Error> McpClient::send(http::Request request,
                                                    std::optional<std::chrono::milliseconds> request_timeout) const {
  auto total = request_timeout ? request_timeout : limits_.total;
  if (total && total->count() <= 0)
    return err(http::Error{http::ErrorKind::Timeout, "operation timed out after 0 milliseconds"});
  request.timeout = total.value_or(std::chrono::milliseconds(0));
  request.connect_timeout = limits_.connect.value_or(std::chrono::milliseconds(0));
  request.cancel = cancel_;
  return http::perform(request);
}

void init_mcp_client_global() { (void)global_client(); }

McpSettings read_mcp_config() {
  auto& global = global_client();
  std::shared_lock lock(global.lock);
  return global.client.settings();
}

void write_mcp_config(const McpSettingsUpdate& update) {
  auto& global = global_client();
  std::unique_lock lock(global.lock);
  McpSettings& s = global.client.settings_;
  if (update.zq_mcp_url) s.zq_mcp_url = *update.zq_mcp_url;
  if (update.olvarn_mcp_url) s.olvarn_mcp_url = *update.olvarn_mcp_url;
  if (update.request_interval_ms) s.request_interval_ms = *update.request_interval_ms;
  if (update.max_retries) s.max_retries = *update.max_retries;
  if (update.timeout_secs) s.timeout_secs = *update.timeout_secs;
}

}  // namespace pelmora::core::dataservices
