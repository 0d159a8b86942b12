/*
 * Answers two lookups by linear scan: an asset by its exact path, and whether a window may run a
 * command.
 */
#include "platform/app_manifest.hpp"

#include <algorithm>

namespace pelmora::platform {

const Asset* AssetTable::find(std::string_view path) const {
  auto it = std::find_if(files.begin(), files.end(), [&](const Asset& a) { return a.path == path; });
  return it == files.end() ? nullptr : &*it;
}

bool PermissionTable::allows(std::string_view window, std::string_view command) const {
  for (const auto& grant : grants) {
    if (grant.window != window) continue;
    // A miss here moves on to the next grant, as several may name the same window.
    if (std::find(grant.commands.begin(), grant.commands.end(), command) != grant.commands.end()) return true;
  }
  return false;
}

}  // namespace pelmora::platform
