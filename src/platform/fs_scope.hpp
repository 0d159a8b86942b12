#pragma once
// The file-system plug-in's scope: `path` glob patterns that allow and deny.
#include <string_view>

#include "platform/permissions.hpp"

namespace pelmora::platform {

// True only for an absolute path that an allowed pattern matches and no denied
// one does, after "." and ".." are resolved. An empty scope allows nothing.
bool path_in_scope(const ScopeEntries& scope, std::string_view path);

}  // namespace pelmora::platform
