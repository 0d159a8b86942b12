#pragma once
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

// parse_zaliqo_links_batch: pasted links to video records, recorded as one task.
void register_batch_parse_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
