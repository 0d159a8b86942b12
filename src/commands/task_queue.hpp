#pragma once
// The sixteen task-queue commands: thin layers over the process-wide queue.
#include "ipc/dispatcher.hpp"

namespace pelmora::commands {

void register_task_queue_commands(ipc::Dispatcher& dispatcher);

}  // namespace pelmora::commands
