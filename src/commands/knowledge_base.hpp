#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// The knowledge base's commands: opening it, its documents, search, export and import.
void register_knowledge_base_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
