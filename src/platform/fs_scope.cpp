/*
 * Matches a path's normalized text against the glob patterns of a scope; a deny match wins over an
 * allow match.
 */
#include "platform/fs_scope.hpp"

#include <fnmatch.h>

#include <filesystem>
#include <string>

namespace pelmora::platform {
namespace {

bool any_matches(const std::vector<Json>& entries, const std::string& path) {
  for (const auto& entry : entries)
    if (entry.is_object() && entry.contains("path") && entry["path"].is_string() &&
        ::fnmatch(entry["path"].get<std::string>().c_str(), path.c_str(), 0) == 0)
      return true;
  return false;
}

}  // namespace

bool path_in_scope(const ScopeEntries& scope, std::string_view path) {
  const std::filesystem::path p(path);
  if (!p.is_absolute()) return false;
  const std::string normal = p.lexically_normal().string();
  return any_matches(scope.allow, normal) && !any_matches(scope.deny, normal);
}

}  // namespace pelmora::platform
