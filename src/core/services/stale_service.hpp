#pragma once
// A port a service is about to listen on may still be held by the same service
// left behind by an earlier run (one whose app ended without it). Such a service
// is ended; a service that a running copy of the app owns, and anything else, is
// left alone and named.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/services/sidecar_manager.hpp"
#include "utils/result.hpp"

namespace pelmora::core::services {

// The variable that names, to a started service, the app that started it: the
// service belongs to a running copy for as long as that process is its parent.
inline constexpr const char* kOwnerVariable = "PELMORA_APP_PID";

// Why a service's port stays taken.
struct PortTaken {
  bool by_other_user = false;
  std::string diagnostic;  // for the launcher's lines, naming the holder
};

// Frees `port` for the service run from the script named `script_name`: a process
// of this user whose command line runs a script of that name, and whose app is
// gone, is asked to end (SIGTERM, SIGKILL after two seconds) and logged.
Result<void, PortTaken> free_port_for_service(std::uint16_t port, std::string_view script_name, const LogLine& log);

}  // namespace pelmora::core::services
