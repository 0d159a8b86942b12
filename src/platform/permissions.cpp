/*
 * Decides whether a window may run a command: the table finds the key's records, and each record
 * tests the context, then its label patterns.
 */
#include "platform/permissions.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <string>

namespace pelmora::platform {

// fnmatch needs null-terminated strings, hence the copies.
bool label_matches(std::string_view pattern, std::string_view label) {
  return ::fnmatch(std::string(pattern).c_str(), std::string(label).c_str(), 0) == 0;
}

bool GrantRecord::matches(std::string_view window, ExecutionContext from) const {
  if (context != from) return false;
  return std::any_of(windows.begin(), windows.end(), [&](const std::string& p) { return label_matches(p, window); });
}

// An unlisted key is refused, and a matching denial outweighs any grant: with "*" allowed and
// "main" denied, only "main" is refused.
bool PermissionTable::allows(std::string_view key, std::string_view window, ExecutionContext from) const {
  const auto matching = [&](const auto& table) {
    auto it = table.find(key);
    return it != table.end() && std::any_of(it->second.begin(), it->second.end(),
                                            [&](const GrantRecord& r) { return r.matches(window, from); });
  };
  return matching(allowed_commands) && !matching(denied_commands);
}

const ScopeEntries& PermissionTable::global_scope(std::string_view plugin) const {
  // Static, so the returned reference stays valid.
  static const ScopeEntries kNone;
  auto it = global_scopes.find(plugin);
  return it == global_scopes.end() ? kNone : it->second;
}

}  // namespace pelmora::platform
