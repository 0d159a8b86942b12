#pragma once
// What every request to a data service starts from: the settings, the HTTP
// limits made from them and an optional cancel. The operations live with the
// service they talk to: local_service.hpp (the local link and download service),
// olvarn_service.hpp (the Olvarn server), parse_video_link.hpp (the share-link
// resolver).
#include <chrono>
#include <optional>

#include "core/dataservices/mcp_error.hpp"
#include "core/dataservices/mcp_settings.hpp"
#include "core/links/olvarn_video_data.hpp"
#include "utils/net/http_client.hpp"
#include "utils/result.hpp"

namespace pelmora::core::dataservices {

// The record every data-service operation answers with.
using links::OlvarnVideoData;

// Time limits of a client; a limit that is absent does not apply.
struct HttpLimits {
  std::optional<std::chrono::milliseconds> total;
  std::optional<std::chrono::milliseconds> connect;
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
  // The flag a cancel raises; null when nothing cancels this client's calls.
  const CancelFlag* cancel_flag() const { return cancel_; }

  // Sends a request with this client's limits; `request_timeout` replaces the
  // total limit for this request only. A total limit of zero expires at once.
  Result<http::Response, http::Error> send(http::Request request,
                                           std::optional<std::chrono::milliseconds> request_timeout = {}) const;
  // send() without reading the body: true on a 2xx answer (the health checks).
  bool answers_success(http::Request request, std::optional<std::chrono::milliseconds> request_timeout) const;

 private:
  explicit McpClient(McpSettings settings);

  McpSettings settings_;
  HttpLimits limits_;
  const CancelFlag* cancel_ = nullptr;
};

}  // namespace pelmora::core::dataservices
