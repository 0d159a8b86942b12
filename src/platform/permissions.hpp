#pragma once
// The access-control table of the framework's own commands ("plugin:<group>|<command>"):
// for each command key the grant records that admit it, the denials, the command
// scopes and the global scope of each plug-in. The manifest compiles it in; the
// page's calls are checked against it before any plug-in runs.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/json/json.hpp"

namespace pelmora::platform {

// Local: the page the app serves itself; remote: any other origin.
enum class ExecutionContext { Local, Remote };

struct GrantRecord {
  std::optional<std::uint64_t> scope_id;
  std::vector<std::string> windows;   // label patterns ("main", "*")
  std::vector<std::string> webviews;  // label patterns
  ExecutionContext context = ExecutionContext::Local;

  bool matches(std::string_view window, ExecutionContext from) const;
};

struct ScopeEntries {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

struct PermissionTable {
  std::map<std::string, std::vector<GrantRecord>, std::less<>> allowed_commands;
  std::map<std::string, std::vector<GrantRecord>, std::less<>> denied_commands;
  std::map<std::uint64_t, ScopeEntries> command_scopes;
  std::map<std::string, ScopeEntries, std::less<>> global_scopes;  // by plug-in

  // True when a record admits the call and no denial matches it.
  bool allows(std::string_view key, std::string_view window, ExecutionContext from) const;
  // The plug-in's global scope; empty in both directions when it has none.
  const ScopeEntries& global_scope(std::string_view plugin) const;
};

// A label pattern: "*" matches any run of characters, "?" one.
bool label_matches(std::string_view pattern, std::string_view label);

}  // namespace pelmora::platform
