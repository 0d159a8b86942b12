#pragma once
// Where the data services are and how long each may take: the platform's hosts,
// the local link-parsing and download service, Olvarn. Here rather than in
// core/dataservices because the link resolver already needs the platform's bases
// and the local service's lookup; core/dataservices reads the rest.
#include <chrono>
#include <string>

#include "core/links/zaliqo_hosts.hpp"

namespace pelmora::core::links {

struct DataServiceSettings {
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
};

}  // namespace pelmora::core::links
