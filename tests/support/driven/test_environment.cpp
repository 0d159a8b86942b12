#include "support/driven/test_environment.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/links/zaliqo_hosts.hpp"
#include "support/driven/host_redirect.hpp"

namespace pelmora::driven {
namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// "http://127.0.0.1:41234" -> "127.0.0.1:41234"; empty for anything but a plain http base.
std::string http_authority(const std::string& base) {
  constexpr std::string_view scheme = "http://";
  if (base.rfind(scheme, 0) != 0) return {};
  std::string authority = base.substr(scheme.size());
  if (authority.empty() || authority.find_first_of("/?#@") != std::string::npos) return {};
  if (authority.find(':') == std::string::npos) authority += ":80";
  return authority;
}

}  // namespace

void apply_test_environment(core::links::DataServiceSettings& data_services) {
  const std::string web = variable("ZALIQO_WEB_BASE");
  const std::string authority = http_authority(web);
  if (authority.empty()) return;
  const std::string ies = variable("ZALIQO_IES_BASE");

  data_services.platform_web_base = web;
  data_services.platform_ies_base = ies.empty() ? web : ies;
  // Share links name the platform's own hosts (the page only accepts those): their
  // plain-http port connects to the stand-in instead.
  std::vector<std::string> connect_to;
  for (std::string_view host : {core::links::zaliqo_hosts::kShortLinkHost, core::links::zaliqo_hosts::kWebHost})
    connect_to.push_back(std::string(host) + ":80:" + authority);
  redirect_hosts(std::move(connect_to));
}

}  // namespace pelmora::driven
