#pragma once
// Which framework commands the page may send: the one capability of the window
// "main" resolved against the permission sets of the framework and its four
// plug-ins, compiled in rather than read at start.
#include <string_view>
#include <vector>

#include "platform/permissions.hpp"

namespace pelmora::manifest {

// The capability's permissions, in the order of its file.
std::vector<std::string_view> capability_permissions();

// The resolved table: one record per capability entry that grants a command, no
// denials, no command scopes, the global scopes of the file-system and opener plug-ins.
platform::PermissionTable permission_table();

}  // namespace pelmora::manifest
