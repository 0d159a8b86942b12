#include "ai/lm_studio_check.hpp"

#include "ai/provider_settings.hpp"
#include "utils/net/http_client.hpp"
#include "utils/system/process_settings.hpp"

namespace pelmora::ai {

bool is_lm_studio_running(const std::string& address) {
  http::Request request;
  request.url = address + "/v1/models";  // plain concatenation, as the address was given
  request.timeout = current_settings<ProviderSettings>()->lm_studio_check_timeout;
  request.headers_only = true;  // only the status matters: a slow model list must not count as down
  auto response = http::perform(request);
  return response && response->success();
}

}  // namespace pelmora::ai
