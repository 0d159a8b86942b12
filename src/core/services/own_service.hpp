#pragma once
// Requests to the two local services go only to a service of this user: another
// local account that took a service's port first must never see the shared secret
// or any byte of what the app asks.
#include <filesystem>
#include <optional>
#include <string>

#include "utils/net/http_client.hpp"

namespace pelmora::core::services {

// Makes `request` one for a local service: it carries the shared secret, and it
// leaves only once the server end of its connection is known to be a socket of
// this user; otherwise it fails unsent (http::ErrorKind::Refused) with the text of
// foreign_listener_problem, and an ERROR line goes to the log.
void address_own_service(http::Request& request);

// Nothing when the server end of `connection` belongs to this user; else why not, as
// the user reads it. `proc` is the process file system's root (tests give another).
std::optional<std::string> foreign_listener_problem(const http::Connection& connection,
                                                    const std::filesystem::path& proc = "/proc");

}  // namespace pelmora::core::services
