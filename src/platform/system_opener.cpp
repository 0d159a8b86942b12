#include "platform/system_opener.hpp"

#include <fnmatch.h>

#include <string>

#include "utils/system/process.hpp"

namespace pelmora::platform {
namespace {

bool any_pattern_matches(const std::vector<Json>& entries, const std::string& url) {
  for (const auto& entry : entries) {
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) continue;
    if (::fnmatch(entry["url"].get<std::string>().c_str(), url.c_str(), 0) == 0) return true;
  }
  return false;
}

}  // namespace

bool url_in_scope(const ScopeEntries& scope, std::string_view url) {
  const std::string text(url);
  return any_pattern_matches(scope.allow, text) && !any_pattern_matches(scope.deny, text);
}

bool is_web_address(const WebUrl& url) { return url.scheme == "http" || url.scheme == "https"; }

Result<void> open_with_system_handler(const WebUrl& url) {
  // A parsed address starts with its scheme's letter, so xdg-open never reads it as an option.
  return start_detached(ProcessSpec{"xdg-open", {url.text}, std::nullopt, {}});
}

}  // namespace pelmora::platform
