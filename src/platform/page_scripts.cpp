/*
 * Supplies script text from embedded sources; only the bridge is filled in for each window.
 */
#include "platform/page_scripts.hpp"

#include "platform/app_origin.hpp"
#include "platform/page_script_sources.hpp"
#include "utils/json/json.hpp"
#include "utils/text/replace_all.hpp"

namespace pelmora::platform {

std::string bridge_script(std::string_view window_label) {
  // Both values go in as JSON strings, already quoted and escaped. The label goes last, so
  // "IPC_ENDPOINT" inside a label stays untouched.
  std::string script = replace_all(std::string(page_script_sources::kBridgeJs), "IPC_ENDPOINT",
                                   dump_json_ascii(Json(std::string(kIpcOrigin) + "/")));
  return replace_all(std::move(script), "WINDOW_LABEL", dump_json_ascii(Json(std::string(window_label))));
}

std::string drag_region_script() { return std::string(page_script_sources::kDragRegionJs); }

std::string link_opener_script() { return std::string(page_script_sources::kLinkOpenerJs); }

}  // namespace pelmora::platform
