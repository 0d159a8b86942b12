#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// Fills the table with every command family; each family registers its own commands.
void register_all(ipc::Dispatcher& dispatcher);

// The process-wide command table, filled on first use.
const ipc::Dispatcher& command_table();

}  // namespace pelmora::commands
