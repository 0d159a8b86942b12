#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// The AI assistant's commands.
void register_ai_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
