#pragma once
// Addresses the page hands to the desktop: checked against a scope of allowed
// `url` patterns, then given to the system's handler (xdg-open) as one argument.
#include <string_view>

#include "platform/permissions.hpp"
#include "platform/web_url.hpp"
#include "utils/result.hpp"

namespace pelmora::platform {

// True when an allowed pattern matches the address and no denied one does.
// Patterns are globs over the whole address ("https://*").
bool url_in_scope(const ScopeEntries& scope, std::string_view url);

// Starts xdg-open with the address; the error is why it could not start.
Result<void> open_with_system_handler(const WebUrl& url);

// An address opened outside the window only when it is http or https.
bool is_web_address(const WebUrl& url);

}  // namespace pelmora::platform
