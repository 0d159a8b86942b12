#pragma once
// A port a service is about to listen on may still be held by the same service
// left behind by an earlier run (one that ended before this app made its
// services end with it). Such a service is ended; anything else is named.
#include <cstdint>
#include <string_view>

#include "core/services/sidecar_manager.hpp"
#include "utils/result.hpp"

namespace pelmora::core::services {

// Frees `port` for the service run from the script named `script_name`: a process
// of this user whose command line runs a script of that name is asked to end
// (SIGTERM, SIGKILL after two seconds) and logged. Error: why the port stays
// taken, for the launcher's diagnostics.
Result<void> free_port_for_service(std::uint16_t port, std::string_view script_name, const LogLine& log);

}  // namespace pelmora::core::services
