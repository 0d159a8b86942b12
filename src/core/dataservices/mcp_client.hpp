#pragma once
// The data-service client: the five settings and the HTTP limits its requests
// start from. One process-wide value holds the settings in memory; every
// operation copies them (read_mcp_config) and builds its own client.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dataservices/mcp_error.hpp"
#include "core/links/olvarn_video_data.hpp"
#include "utils/http_client.hpp"
#include "utils/json.hpp"
#include "utils/result.hpp"

namespace pelmora::core::dataservices {

// The record every data-service operation answers with.
using links::OlvarnVideoData;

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

// Time limits of a client; a limit that is absent does not apply.
struct HttpLimits {
  std::optional<std::chrono::milliseconds> total;
  std::optional<std::chrono::milliseconds> connect;
};

struct OlvarnSearchResult {
  std::vector<OlvarnVideoData> videos;
  std::uint64_t total = 0;
};

class McpClient {
 public:
  // The defaults.
  McpClient();
  static McpClient from_settings(const McpSettings& settings);

  const McpSettings& settings() const { return settings_; }
  // The same client, whose requests a cancel of `cancel` closes (kept by
  // reference: it must outlive the client's calls).
  McpClient cancelled_by(const CancelFlag& cancel) const;
  const HttpLimits& limits() const { return limits_; }

  // Share link -> video record, through the resolver (uses none of this client's settings).
  Result<OlvarnVideoData, McpError> parse_video_link(std::string_view link) const;

  // Has the local service write the video at `video_url` to `output_path`.
  Result<void, McpError> download_via_sidecar(std::string_view video_url,
                                              const std::filesystem::path& output_path) const;

  bool check_zq_mcp_health() const;
  bool check_olvarn_mcp_health() const;

  Result<OlvarnSearchResult, McpError> search_videos(const std::string& keyword, std::uint32_t count,
                                                     std::uint32_t scroll_times) const;
  Result<std::vector<OlvarnVideoData>, McpError> user_videos(const std::string& user_id) const;

  // Sends a request with this client's limits; `request_timeout` replaces the
  // total limit for this request only. A total limit of zero expires at once.
  Result<http::Response, http::Error> send(http::Request request,
                                           std::optional<std::chrono::milliseconds> request_timeout = {}) const;

 private:
  explicit McpClient(McpSettings settings);
  friend void write_mcp_config(const McpSettingsUpdate& update);

  McpSettings settings_;
  HttpLimits limits_;
  const CancelFlag* cancel_ = nullptr;
};

// Creates the process-wide settings with the defaults unless they exist.
void init_mcp_client_global();
// A copy of the process-wide settings.
McpSettings read_mcp_config();
// Replaces exactly the given values, all at once. The held client is not rebuilt:
// no request goes through it.
void write_mcp_config(const McpSettingsUpdate& update);

}  // namespace pelmora::core::dataservices
