#include "platform/test_mode/test_environment.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/test_mode/test_driver.hpp"
#include "utils/environment.hpp"
#include "utils/zaliqo_hosts.hpp"

namespace pelmora::platform {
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

void apply_test_environment_if_asked() {
  const char* flag = std::getenv(kTestDriverVariable);
  if (!flag || std::strcmp(flag, "1") != 0) return;
  const std::string web = variable("ZALIQO_WEB_BASE");
  const std::string authority = http_authority(web);
  if (authority.empty()) return;
  const std::string ies = variable("ZALIQO_IES_BASE");

  Environment env = *environment();
  env.data_services.platform_web_base = web;
  env.data_services.platform_ies_base = ies.empty() ? web : ies;
  // Share links name the platform's own hosts (the page only accepts those): their
  // plain-http port connects to the stand-in instead.
  for (std::string_view host : {zaliqo_hosts::kShortLinkHost, zaliqo_hosts::kWebHost})
    env.http_connect_to.push_back(std::string(host) + ":80:" + authority);
  set_environment(std::move(env));
}

}  // namespace pelmora::platform
