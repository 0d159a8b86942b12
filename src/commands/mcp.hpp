#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// Data-service settings, link validation and resolution, health checks, Olvarn searches.
void register_mcp_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
