/*
 * Points the process settings at two loopback servers: share links redirect to a page on the
 * first, while the second holds requests for any path.
 */
#include "support/held_link_parse.hpp"

#include <chrono>

#include "utils/system/process_settings.hpp"

namespace pelmora::testing {

HeldLinkParse::HeldLinkParse(core::links::DataServiceSettings base) {
  // "/s/7" redirects to "/video/7", so links with different numbers reach different pages.
  web.server().Get(R"(/s/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect("/video/" + std::string(req.matches[1]));
  });
  web.server().Get(R"(/video/\d+)", [](auto&, auto& res) { res.set_content("page", "text/html"); });
  web.start();
  base.platform_web_base = web.base_url();
  base.local_service_base = local.base_url();
  // Long enough that the limit does not end a held parse before the test cancels it.
  base.local_parse_timeout = std::chrono::minutes(10);
  install_settings(std::move(base));
}

std::string HeldLinkParse::share_link(int n) const {
  return web.base_url() + "/s/" + std::to_string(n) + "?from=zaliqo.com";
}

}  // namespace pelmora::testing
