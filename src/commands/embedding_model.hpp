#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// The embedding model's commands: status, download, removal, its folder.
void register_embedding_model_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
